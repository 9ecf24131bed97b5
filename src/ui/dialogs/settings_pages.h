// The three pages of the settings dialog. Each shows the values of CurrentSettings when it is
// created and writes what the user clicks into the options half of EditSettings; nothing is
// saved until the dialog's OK.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace updrift {

struct CUpdriftApp;

class CTabGeneralDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 132;
    CTabGeneralDlg(CUpdriftApp& app, QWidget* parent);

    // Offers "English" only; nothing reads it, so Language keeps its stored value.
    QComboBox* LanguageBox() const { return language_; }

private:
    QComboBox* language_ = nullptr;
};

class CTabResultsDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 133;
    CTabResultsDlg(CUpdriftApp& app, QWidget* parent);

    QRadioButton* DefaultBrowserButton() const { return defaultBrowser_; }
    QRadioButton* CustomBrowserButton() const { return customBrowser_; }
    // The browser command: a preset from the list or typed text.
    QComboBox* CommandBox() const { return command_; }
    QCheckBox* ShowAllBox() const { return showAll_; }
    QCheckBox* HideBetaBox() const { return hideBeta_; }
    QCheckBox* ShowDetailBox() const { return showDetail_; }
    QPushButton* CustomizeResultsButton() const { return customizeResults_; }

signals:
    void customizeResultsRequested();

private:
    void OnDefaultBrowser();
    void OnCustomBrowser();

    CUpdriftApp& app_;
    QRadioButton* defaultBrowser_ = nullptr;
    QRadioButton* customBrowser_ = nullptr;
    QComboBox* command_ = nullptr;
    QCheckBox* showAll_ = nullptr;
    QCheckBox* hideBeta_ = nullptr;
    QCheckBox* showDetail_ = nullptr;
    QPushButton* customizeResults_ = nullptr;
};

class CTabAdvancedDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 134;
    CTabAdvancedDlg(CUpdriftApp& app, QWidget* parent);

    QCheckBox* CloseNoFoundBox() const { return closeNoFound_; }
    QCheckBox* AutoStartBox() const { return autoStart_; }

private:
    void OnAutoStart(bool checked);

    CUpdriftApp& app_;
    QCheckBox* closeNoFound_ = nullptr;
    QCheckBox* autoStart_ = nullptr;
};

}  // namespace updrift
