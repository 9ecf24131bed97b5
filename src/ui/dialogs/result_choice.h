// WM_RESULT_CHOICE: a row's drop-down tells the window that holds the results list which choice
// the user made. The window answers through its invokable `int OnResultChoice(int row,
// int choice)`; the call is synchronous, so the lists are edited and saved before it returns.
#pragma once

class QObject;

namespace updrift {

inline constexpr int WM_RESULT_CHOICE = 1124;  // WM_USER + 100

// Sends WM_RESULT_CHOICE to `window` and returns its answer; 0 when it does not handle it.
int SendResultChoice(QObject* window, int row, int choice);

}  // namespace updrift
