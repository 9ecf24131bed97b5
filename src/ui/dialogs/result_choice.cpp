/*
 * Delivers a row choice to the window as a direct, synchronous call of its invokable
 * OnResultChoice. It returns 0 when the window is null or has no such method.
 */
#include "ui/dialogs/result_choice.h"

#include <QMetaObject>
#include <QObject>

namespace updrift {

int SendResultChoice(QObject* window, int row, int choice) {
    // The signature is checked first, so invokeMethod is called only when the handler exists.
    if (!window || window->metaObject()->indexOfMethod("OnResultChoice(int,int)") < 0)
        return 0;
    int answer = 0;
    QMetaObject::invokeMethod(window, "OnResultChoice", Qt::DirectConnection,
                              Q_RETURN_ARG(int, answer), Q_ARG(int, row), Q_ARG(int, choice));
    return answer;
}

}  // namespace updrift
