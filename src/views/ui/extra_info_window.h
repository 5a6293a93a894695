#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace tallyrin::views {

// "Extra info": a few lines handed over joined by "|", each "|" a line break;
// the text can be edited and copied to the clipboard as shown.
class WindowShowExtraInfo : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 534;
    static constexpr int kHeight = 276;

    explicit WindowShowExtraInfo(
        const std::string& text, QWidget* parent = nullptr, std::function<void(const QString&)> setClipboard = {});

    QPlainTextEdit* TAinfo() const { return m_info; }
    QPushButton* PBklembord() const { return m_clipboard; }
    QPushButton* PBok() const { return m_ok; }

    void PBklembord_Action();

private:
    std::function<void(const QString&)> m_setClipboard;
    QPlainTextEdit* m_info = nullptr;
    QPushButton* m_clipboard = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace tallyrin::views
