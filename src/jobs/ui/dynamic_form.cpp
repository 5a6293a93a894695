/*
 * Turns a list of form entries into stacked Qt controls and carries edits back into that list.
 * Buildform walks the entries from top to bottom, and each editable control keeps the position of
 * its entry, not a pointer to it. A change handler passes that position to record, which looks the
 * entry up again at each edit. Because the list is shared, replacing or reordering it calls for a
 * rebuild before the positions are right again.
 */
#include "jobs/ui/dynamic_form.h"

#include "core/string_helpers.h"

#include <QLabel>
#include <QScrollBar>

#include <algorithm>

namespace tallyrin::FormModule {

std::vector<FormInfo> FormData;
std::int64_t iFormwidth = 0;

} // namespace tallyrin::FormModule

namespace tallyrin::jobs {

namespace {

constexpr int kLeft = 20;
constexpr int kTop = 20;
constexpr int kSpacing = 15;
constexpr int kWidth = 600;
// The form is at least this high, as the design lays it out.
constexpr int kFormHeight = 808;

// The entry a control writes to; null before the build gives the control its
// position or when the position lies outside the list.
FormInfo* entryAt(std::int64_t index)
{
    if (index < 0 || index >= static_cast<std::int64_t>(FormModule::FormData.size()))
        return nullptr;
    // Points into the vector, so it holds only until the list is resized or replaced; record uses
    // it at once.
    return &FormModule::FormData[static_cast<std::size_t>(index)];
}

// The edit is stored beside the initial value, which stays as it was. Typing the initial text back
// still leaves bChanged set, and an edit without an entry is dropped.
void record(std::int64_t index, QString value)
{
    if (FormInfo* entry = entryAt(index)) {
        entry->sFormWaardeUpdated = value.toStdString();
        entry->bChanged = true;
    }
}

// A pointSize of 0 keeps the label's own font size.
QLabel* makeLabel(QWidget* parent, const std::string& text, bool italic, int pointSize)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    QFont font = label->font();
    font.setBold(true);
    font.setItalic(italic);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    label->setFont(font);
    return label;
}

} // namespace

formTextAreaClass::formTextAreaClass(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void formTextAreaClass::Event_TextChanged()
{
    record(iFormIndex, toPlainText());
}

formTextFieldClass::formTextFieldClass(QWidget* parent)
    : QLineEdit(parent)
{
}

void formTextFieldClass::Event_TextChanged()
{
    record(iFormIndex, text());
}

formCheckBoxClass::formCheckBoxClass(QWidget* parent)
    : QCheckBox(parent)
{
}

void formCheckBoxClass::Event_ValueChanged()
{
    record(iFormIndex, isChecked() ? "true" : "false");
}

HulpForm::HulpForm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("HulpForm1");
}

// Deletes at once and not through deleteLater, so no old control is left among the children that
// Buildform shows at its end. A call from inside a signal of one of these controls would delete
// its own sender.
void HulpForm::EmptyForm()
{
    for (QLabel* c : formHead)
        delete c;
    for (QLabel* c : formLabel)
        delete c;
    for (formTextAreaClass* c : formTextArea)
        delete c;
    for (formTextFieldClass* c : formTextField)
        delete c;
    for (formCheckBoxClass* c : formCheckBox)
        delete c;
    // Until here the vectors hold dangling pointers. Emptying them also makes the per-kind
    // positions count from 0 again.
    formHead.clear();
    formLabel.clear();
    formTextArea.clear();
    formTextField.clear();
    formCheckBox.clear();
}

// Two indexes point in opposite directions: a control's iFormIndex is the place of its entry in
// FormData, an entry's iFormIndex is the place of its control in the vector of its kind. With the
// entries HEAD, TF, TF the last field holds 2 and its entry holds 1. An entry of another type gets
// no control and takes no height.
void HulpForm::Buildform()
{
    EmptyForm();
    int y = kTop;
    for (std::size_t i = 0; i < FormModule::FormData.size(); ++i) {
        FormInfo& e = FormModule::FormData[i];
        const auto index = static_cast<std::int64_t>(i);
        // Each control gets its initial value before its position and its
        // change handler, so a build marks no entry changed.
        if (equalsNoCase(e.sFormType, "HEAD")) {
            QLabel* label = makeLabel(this, e.sFormLabel, false, 16);
            label->setGeometry(kLeft, y, kWidth, 20);
            formHead.push_back(label);
            e.iFormIndex = static_cast<std::int64_t>(formHead.size()) - 1;
            // A heading at 20 puts the next control at 20 + 20 + 15 + 10 = 65.
            y += label->height() + kSpacing + 10;
        } else if (equalsNoCase(e.sFormType, "LABEL")) {
            QLabel* label = makeLabel(this, e.sFormLabel, true, 0);
            label->setGeometry(kLeft, y, kWidth, 20);
            formLabel.push_back(label);
            e.iFormIndex = static_cast<std::int64_t>(formLabel.size()) - 1;
            // Closer than the other kinds, so a label sits near the control it belongs to: from 65
            // the next one starts at 90.
            y += label->height() + kSpacing - 10;
        } else if (equalsNoCase(e.sFormType, "TA")) {
            auto* area = new formTextAreaClass(this);
            area->setPlainText(QString::fromStdString(e.sFormWaarde));
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            area->setGeometry(kLeft, y, kWidth, 150);
            area->iFormIndex = index;
            connect(area, &QPlainTextEdit::textChanged, area, &formTextAreaClass::Event_TextChanged);
            formTextArea.push_back(area);
            e.iFormIndex = static_cast<std::int64_t>(formTextArea.size()) - 1;
            y += area->height() + kSpacing;
        } else if (equalsNoCase(e.sFormType, "TF")) {
            auto* field = new formTextFieldClass(this);
            field->setText(QString::fromStdString(e.sFormWaarde));
            field->setGeometry(kLeft, y, kWidth, 20);
            field->iFormIndex = index;
            connect(field, &QLineEdit::textChanged, field, &formTextFieldClass::Event_TextChanged);
            formTextField.push_back(field);
            e.iFormIndex = static_cast<std::int64_t>(formTextField.size()) - 1;
            y += field->height() + kSpacing;
        } else if (equalsNoCase(e.sFormType, "CB")) {
            auto* box = new formCheckBoxClass(this);
            // Only "true", in any letter case, ticks the box; empty text leaves it clear.
            box->setChecked(equalsNoCase(e.sFormWaarde, "true"));
            box->setText(QString::fromStdString(e.sFormLabel));
            box->setGeometry(kLeft, y, kWidth, 20);
            box->iFormIndex = index;
            connect(box, &QCheckBox::toggled, box, &formCheckBoxClass::Event_ValueChanged);
            formCheckBox.push_back(box);
            e.iFormIndex = static_cast<std::int64_t>(formCheckBox.size()) - 1;
            y += box->height() + kSpacing;
        }
    }
    // Qt keeps a child hidden when it is added to a parent that is already visible, so a rebuild
    // in an open window would show nothing without this.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
    // The scroll area does not resize the form itself, so the height is set here: entries that end
    // at 900 give 900, a short list keeps 808.
    resize(width(), std::max(kFormHeight, y));
}

ccForm::ccForm(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName("ccForm");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setObjectName("sbPos");
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(20);
    m_form = new HulpForm;
    // Buildform keeps the width it finds, so it is set before the build; a negative width counts
    // as 0.
    m_form->resize(static_cast<int>(std::max<std::int64_t>(0, FormModule::iFormwidth)), kFormHeight);
    setWidget(m_form);
    setWidgetResizable(false);
    m_form->Buildform();
}

void ccForm::UpdateForms()
{
    // Read before the rebuild, because a change of height can move the bar. If the new form is
    // shorter, setValue limits the position to the new range.
    const int position = verticalScrollBar()->value();
    m_form->Buildform();
    verticalScrollBar()->setValue(position);
}

} // namespace tallyrin::jobs
