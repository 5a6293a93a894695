/*
 * Builds two small dialogs that turn radio buttons and text fields into one answer string with its
 * parts joined by "|". Both constructors lay out the controls, connect them and then centre the
 * dialog through Event_Open. The answer is composed in PBOK_Action right before accept(), so any
 * other way of closing leaves it empty. The count field is guarded by a validator; the range
 * fields are guarded per key by RangeKeyFilter and once more as a whole on OK.
 */
#include "views/ui/smart_filter_dialogs.h"

#include "core/ui/dialog_buttons.h"
#include "core/ui/dialog_frame.h"
#include "views/choice_answers.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace tallyrin::views {

namespace {

// A control named and placed at its window position.
template <typename Widget> Widget* placed(Widget* widget, const char* name, int x, int y, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    // The parent is dereferenced, so the widget must have been constructed with one.
    placeInWindow(*widget, *widget->parentWidget(), x, y, width, height);
    return widget;
}

// The range fields' key filter: a typed key goes through rangeKeyRefused with
// the field's text and selection start; keys that type nothing and only move
// the focus (Tab) pass.
class RangeKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key press before the field sees it; returning false lets the
    // field handle it as usual. The field's text is still the text from before the key, so the
    // rule is given the old text plus the place and the character.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* field = qobject_cast<QLineEdit*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Tab and Backtab carry a text of their own on some platforms, so they are let through
        // before the character test; otherwise they could be refused and the focus would be stuck
        // in the field.
        if (!field || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return QObject::eventFilter(watched, event);
        // Stays 0 for a key without exactly one UTF-16 unit of text, such as an arrow key.
        // Backspace is passed as 8 whatever text the platform attaches to it.
        char32_t typed = 0;
        if (key->key() == Qt::Key_Backspace)
            typed = 8;
        else if (const QString text = key->text(); text.size() == 1)
            typed = text.at(0).unicode();
        // With "23" selected in "1234" this gives start 1 and length 2; with the cursor at the end
        // and nothing selected it gives start 4 and length 0.
        const int start = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
        const int selected = field->hasSelectedText() ? field->selectionLength() : 0;
        return rangeKeyRefused(field->text().toStdString(), start, typed, selected);
    }
};

} // namespace

WindowTOPBOTTOMkeuze::WindowTOPBOTTOMkeuze(QWidget* parent)
    : QDialog(parent)
{
    setUpFixedDialog(*this, "WindowTOPBOTTOMkeuze", QStringLiteral("Top 10 instellingen"), 338, 260);
    // The radio buttons below share this box as parent, which makes Qt keep exactly one of them
    // checked.
    m_GBsoort = placed(new QGroupBox(QStringLiteral("Hoogste of Laagste"), this), "GBsoort", 20, 20, 285, 134);
    m_RBhoogste = placed(new QRadioButton(QStringLiteral("Hoogste"), m_GBsoort), "RBhoogste", 31, 46, 223, 20);
    m_RBlaagste = placed(new QRadioButton(QStringLiteral("Laagste"), m_GBsoort), "RBlaagste", 31, 78, 223, 20);
    m_RBbeide = placed(new QRadioButton(QStringLiteral("Hoogste en laagste"), m_GBsoort), "RBbeide", 31, 114, 223, 20);
    m_RBhoogste->setChecked(true);
    m_LBaantal = placed(new QLabel(QStringLiteral("Aantal:"), this), "LBaantal", 20, 166, 100, 20);
    m_TFaantal = placed(new QLineEdit(QStringLiteral("10"), this), "TFaantal", 175, 165, 115, 22);
    m_TFaantal->setAlignment(Qt::AlignRight);
    // The pattern accepts zero to five digits, so an empty field is valid as well and 99999 is the
    // largest count that can be typed.
    m_TFaantal->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), m_TFaantal));
    // The arrows split this 16 by 22 strip into two halves of 11 high.
    m_UpDownArrows1 = placed(new QWidget(this), "UpDownArrows1", 302, 166, 16, 22);
    m_up = new QToolButton(m_UpDownArrows1);
    m_up->setObjectName(QStringLiteral("UpDownArrows1Up"));
    m_up->setArrowType(Qt::UpArrow);
    m_up->setGeometry(0, 0, 16, 11);
    m_down = new QToolButton(m_UpDownArrows1);
    m_down->setObjectName(QStringLiteral("UpDownArrows1Down"));
    m_down->setArrowType(Qt::DownArrow);
    m_down->setGeometry(0, 11, 16, 11);
    // Without focus of their own the arrows leave the cursor in the field that was being edited.
    for (QToolButton* arrow : { m_up, m_down })
        arrow->setFocusPolicy(Qt::NoFocus);
    m_PBOK = placed(new QPushButton(QStringLiteral("OK"), this), "PBOK", 122, 218, 109, 22);
    withoutDefaultOrCancelButton(*this);

    connect(m_up, &QToolButton::clicked, this, [this] { UpDownArrows1_Up(); });
    connect(m_down, &QToolButton::clicked, this, [this] { UpDownArrows1_Down(); });
    connect(m_PBOK, &QPushButton::clicked, this, [this] { PBOK_Action(); });
    Event_Open();
}

void WindowTOPBOTTOMkeuze::Event_Open()
{
    centreOnMainScreen(*this);
}

void WindowTOPBOTTOMkeuze::UpDownArrows1_Up()
{
    // The count is read from the field at each click, so stepping continues from whatever was
    // typed last.
    m_TFaantal->setText(QString::fromStdString(steppedCount(m_TFaantal->text().toStdString(), true)));
}

void WindowTOPBOTTOMkeuze::UpDownArrows1_Down()
{
    m_TFaantal->setText(QString::fromStdString(steppedCount(m_TFaantal->text().toStdString(), false)));
}

void WindowTOPBOTTOMkeuze::PBOK_Action()
{
    // The first two parts are flags for highest and lowest. The untouched dialog answers "1|0|10";
    // both with a count of 25 gives "1|1|25"; an emptied count field leaves the last part empty,
    // as in "1|0|".
    std::string answer = m_RBhoogste->isChecked() ? "1|0" : m_RBlaagste->isChecked() ? "0|1" : "1|1";
    answer += "|" + m_TFaantal->text().toStdString();
    m_answer = std::move(answer);
    accept();
}

WindowFiLTERBEREIKkeuze::WindowFiLTERBEREIKkeuze(QWidget* parent)
    : QDialog(parent)
{
    setUpFixedDialog(*this, "WindowFiLTERBEREIKkeuze", QStringLiteral("Getalbereik filter"), 338, 329);
    m_GBsoort
        = placed(new QGroupBox(QStringLiteral("Groter dan, kleiner dan, tussen"), this), "GBsoort", 20, 20, 285, 162);
    m_RBgroter = placed(new QRadioButton(QStringLiteral("groter dan"), m_GBsoort), "RBgroter", 31, 46, 223, 20);
    m_RBkleiner = placed(new QRadioButton(QStringLiteral("kleiner dan"), m_GBsoort), "RBkleiner", 31, 82, 223, 20);
    m_RBtussen = placed(new QRadioButton(QStringLiteral("tussen"), m_GBsoort), "RBtussen", 31, 114, 223, 20);
    m_RBniettussen
        = placed(new QRadioButton(QStringLiteral("niet tussen"), m_GBsoort), "RBniettussen", 31, 146, 223, 20);
    m_RBgroter->setChecked(true);
    m_LBwaarde1 = placed(new QLabel(QStringLiteral("Waarde 1:"), this), "LBwaarde1", 20, 201, 100, 20);
    m_TFwaarde1 = placed(new QLineEdit(QStringLiteral("0"), this), "TFwaarde1", 161, 201, 144, 22);
    m_LBwaarde2 = placed(new QLabel(QStringLiteral("Waarde 2:"), this), "LBwaarde2", 20, 235, 100, 20);
    m_TFwaarde2 = placed(new QLineEdit(QStringLiteral("0"), this), "TFwaarde2", 161, 235, 144, 22);
    // One filter object serves both fields, since it takes the field from the watched object. The
    // dialog owns it.
    auto* keys = new RangeKeyFilter(this);
    for (QLineEdit* field : { m_TFwaarde1, m_TFwaarde2 }) {
        field->setAlignment(Qt::AlignRight);
        field->installEventFilter(keys);
    }
    m_LBmelding = placed(new QLabel(this), "LBmelding", 20, 262, 298, 20);
    m_PBOK = placed(new QPushButton(QStringLiteral("OK"), this), "PBOK", 122, 287, 109, 22);
    withoutDefaultOrCancelButton(*this);

    connect(m_PBOK, &QPushButton::clicked, this, [this] { PBOK_Action(); });
    Event_Open();
}

void WindowFiLTERBEREIKkeuze::Event_Open()
{
    centreOnMainScreen(*this);
}

void WindowFiLTERBEREIKkeuze::PBOK_Action()
{
    // One button is checked from the start, so the last case, "n", is reached just for
    // RBniettussen.
    const char* code = m_RBkleiner->isChecked() ? "<"
        : m_RBgroter->isChecked()               ? ">"
        : m_RBtussen->isChecked()               ? "t"
                                                : "n";
    // A value the filter would not read as typed is refused, not read as 0.
    const std::pair<QLineEdit*, const char*> values[] = { { m_TFwaarde1, "Waarde 1" }, { m_TFwaarde2, "Waarde 2" } };
    // Both fields are checked whichever comparison is chosen, because both go into the answer. The
    // key filter sees key presses alone, so text pasted with the mouse is first judged here. The
    // first value with a problem is named, gets the focus and keeps the dialog open.
    for (const auto& [field, name] : values) {
        if (const std::string problem = rangeValueProblem(field->text().toStdString()); !problem.empty()) {
            m_LBmelding->setText(QString::fromUtf8(name) + " " + QString::fromStdString(problem));
            field->setFocus();
            return;
        }
    }
    // With "tussen" and the values 5 and 10 this gives "t|5|10"; the untouched dialog gives
    // ">|0|0".
    m_answer = std::string(code) + "|" + m_TFwaarde1->text().toStdString() + "|" + m_TFwaarde2->text().toStdString();
    accept();
}

} // namespace tallyrin::views
