#pragma once

// The dynamic form: a list of entries (FormModule::FormData) laid out as a
// stack of headings, labels, text areas, text fields and check boxes by
// HulpForm, inside the scrolling container ccForm. Every editable control
// writes each change into its entry (sFormWaardeUpdated, bChanged); a build
// marks no entry changed.

#include "jobs/report_choices.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;

namespace tallyrin::FormModule {

// The entries of the form being shown, top to bottom. GUI thread only.
extern std::vector<FormInfo> FormData;
// Width of the form in pixels, set by the opener before the container is made.
extern std::int64_t iFormwidth;

} // namespace tallyrin::FormModule

namespace tallyrin::jobs {

// The three editable controls. iFormIndex is the position of the control's
// entry in FormModule::FormData; -1 until the build gives it, so a change
// before then touches no entry.
class formTextAreaClass : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit formTextAreaClass(QWidget* parent = nullptr);
    std::int64_t iFormIndex = -1;
    void Event_TextChanged();
};

class formTextFieldClass : public QLineEdit {
    Q_OBJECT
public:
    explicit formTextFieldClass(QWidget* parent = nullptr);
    std::int64_t iFormIndex = -1;
    void Event_TextChanged();
};

class formCheckBoxClass : public QCheckBox {
    Q_OBJECT
public:
    explicit formCheckBoxClass(QWidget* parent = nullptr);
    std::int64_t iFormIndex = -1;
    void Event_ValueChanged();
};

class HulpForm : public QWidget {
    Q_OBJECT
public:
    explicit HulpForm(QWidget* parent = nullptr);

    // Removes the previous build and makes one control per entry of
    // FormModule::FormData, from top 20 at left 20, 600 wide.
    void Buildform();
    // Removes every control a build made.
    void EmptyForm();

    std::vector<QLabel*> formHead;
    std::vector<QLabel*> formLabel;
    std::vector<formTextAreaClass*> formTextArea;
    std::vector<formTextFieldClass*> formTextField;
    std::vector<formCheckBoxClass*> formCheckBox;
};

// The container: the form, FormModule::iFormwidth wide, in a vertical scroll
// area; the form grows with its entries so that every entry can be reached.
class ccForm : public QScrollArea {
    Q_OBJECT
public:
    explicit ccForm(QWidget* parent = nullptr);

    HulpForm* HulpForm1() const { return m_form; }
    QScrollBar* sbPos() const { return verticalScrollBar(); }

    // Rebuilds the form from FormModule::FormData; the scroll position stays.
    void UpdateForms();

private:
    HulpForm* m_form = nullptr;
};

} // namespace tallyrin::jobs
