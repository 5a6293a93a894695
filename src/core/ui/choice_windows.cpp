/*
 * Builds four small modal question dialogs in code: a fixed-size frame, group boxes with radio
 * buttons or a level with step buttons, and one OK button. The helpers below create controls that
 * are named and owned by their Qt parent. A constructor lays out the controls, connects the
 * buttons, switches off default-button and Escape handling and centres the window. The OK handlers
 * store the answer before they call accept(), because accept() ends exec() and the caller reads
 * the answer after that. The close box skips the handler, so a fresh dialog keeps its initial
 * empty answer.
 */
#include "core/ui/choice_windows.h"

#include "core/ui/dialog_buttons.h"
#include "core/ui/dialog_frame.h"
#include "core/ui/pictures.h"

#include <QButtonGroup>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include <algorithm>
#include <string>

namespace tallyrin {

namespace {

// x and y count from the parent's corner. The callers pass the dialog itself, so these are window
// positions and need no conversion, unlike those in radio().
QGroupBox* groupBox(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(x, y, w, h);
    return box;
}

// A radio button at its window position inside its group box.
QRadioButton* radio(QGroupBox* box, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* button = new QRadioButton(caption, box);
    button->setObjectName(name);
    // Qt geometry is relative to the parent: window position (21, 47) in a box at (9, 11) becomes
    // (12, 36) inside the box.
    placeInWindow(*button, *box, x, y, w, h);
    return button;
}

QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(x, y, w, h);
    return button;
}

// The two options of a pair in one exclusive group; the first selected.
void pairUp(QWidget* owner, QRadioButton* first, QRadioButton* second)
{
    // The dialog owns the group, and a QButtonGroup is exclusive by default, so checking one
    // option clears the other. With the first one checked from the start, OK without a click still
    // has a defined answer.
    auto* group = new QButtonGroup(owner);
    group->addButton(first);
    group->addButton(second);
    first->setChecked(true);
}

} // namespace

// --- "Wijze van verrijken": one of two options -----------------------------

WindowSoortkeuze::WindowSoortkeuze(std::string_view request, QWidget* parent)
    : QDialog(parent)
{
    // The captions given in this constructor hold only until Event_Open replaces them with the
    // texts of the request.
    setUpFixedDialog(*this, "WindowSoortkeuze", "Wijze van verrijken", 343, 182);
    m_GroupBox1 = groupBox(this, "GroupBox1", "Wijze van verrijken", 9, 11, 324, 127);
    m_RBoptie1 = radio(m_GroupBox1, "RBoptie1", "Op basis TransID", 21, 47, 285, 20);
    m_RBoptie2 = radio(m_GroupBox1, "RBoptie2", "Op basis TransID en docRef", 21, 79, 285, 20);
    pairUp(this, m_RBoptie1, m_RBoptie2);
    m_PBok = pushButton(this, "PBok", "OK", 120, 150, 103, 22);
    connect(m_PBok, &QPushButton::clicked, this, &WindowSoortkeuze::PBok_Action);
    withoutDefaultOrCancelButton(*this);
    // Comes last because it writes to the group box and radio buttons made above.
    Event_Open(request);
}

void WindowSoortkeuze::Event_Open(std::string_view request)
{
    centreOnMainScreen(*this);
    // The length is passed along because a string_view need not end in a null byte. "Q|A|B" gives
    // title Q and options A and B; a fourth field would be ignored.
    const QStringList fields = QString::fromUtf8(request.data(), static_cast<qsizetype>(request.size())).split('|');
    // A request with too few fields gives empty texts instead of an index out of range: "Q|A"
    // leaves the second option without a caption.
    auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QString(); };
    setWindowTitle(field(0));
    m_GroupBox1->setTitle(field(0));
    m_RBoptie1->setText(field(1));
    m_RBoptie2->setText(field(2));
}

void WindowSoortkeuze::PBok_Action()
{
    // One of the pair is checked at any time, so "not the first" means the second.
    m_answer = m_RBoptie1->isChecked() ? "1" : "2";
    accept();
}

// --- "Soort multiple import" ------------------------------------------------

WindowSoortMultipleKeuze::WindowSoortMultipleKeuze(QWidget* parent)
    : QDialog(parent)
{
    setUpFixedDialog(*this, "WindowSoortMultipleKeuze", "Soort multiple import", 343, 182);
    m_GroupBox1 = groupBox(this, "GroupBox1", "Soort multiple import", 9, 11, 324, 127);
    m_RBopgedeeld = radio(m_GroupBox1, "RBopgedeeld", "Opgedeelde auditfiles samenvoegen", 21, 47, 285, 20);
    m_RBsamenvoegen = radio(m_GroupBox1, "RBsamenvoegen", "Meerdere entiteiten / jaren inlezen", 21, 79, 285, 20);
    pairUp(this, m_RBopgedeeld, m_RBsamenvoegen);
    m_PBok = pushButton(this, "PBok", "OK", 120, 150, 103, 22);
    connect(m_PBok, &QPushButton::clicked, this, &WindowSoortMultipleKeuze::PBok_Action);
    withoutDefaultOrCancelButton(*this);
    centreOnMainScreen(*this);
}

void WindowSoortMultipleKeuze::PBok_Action()
{
    // The optional now holds a value, so false (the second option) stays distinct from no answer
    // at all.
    m_answer = m_RBopgedeeld->isChecked();
    accept();
}

// --- "Soort periode" --------------------------------------------------------

WindowSoortPeriode::WindowSoortPeriode(QWidget* parent)
    : QDialog(parent)
{
    setUpFixedDialog(*this, "WindowSoortPeriode", "Soort periode", 353, 378);
    m_GroupBox1 = groupBox(this, "GroupBox1", "Op basis van soort datum: effDate of trDt", 9, 11, 324, 127);
    m_RBeffectief = radio(m_GroupBox1, "RBeffectief", "effDate", 21, 47, 285, 20);
    m_RBtrdate = radio(m_GroupBox1, "RBtrdate", "trDt", 21, 79, 285, 20);
    pairUp(this, m_RBeffectief, m_RBtrdate);
    m_PBok = pushButton(this, "PBok", "OK", 118, 311, 103, 22);
    m_GroupBox2 = groupBox(this, "GroupBox2", "Soort periode", 9, 150, 324, 127);
    m_RBmaand = radio(m_GroupBox2, "RBmaand", "maand", 21, 186, 285, 20);
    m_RBweek = radio(m_GroupBox2, "RBweek", "week", 21, 218, 285, 20);
    // A group of its own, so choosing month or week does not clear the date choice above.
    pairUp(this, m_RBmaand, m_RBweek);
    setTabOrder(m_GroupBox1, m_PBok);
    setTabOrder(m_PBok, m_GroupBox2);
    connect(m_PBok, &QPushButton::clicked, this, &WindowSoortPeriode::PBok_Action);
    withoutDefaultOrCancelButton(*this);
    centreOnMainScreen(*this);
}

void WindowSoortPeriode::PBok_Action()
{
    // The first letter is the kind of date, the second the kind of period: trDt with week gives
    // "TW", an untouched dialog "EM".
    std::string code = m_RBtrdate->isChecked() ? "T" : "E";
    code += m_RBweek->isChecked() ? "W" : "M";
    m_answer = code;
    accept();
}

// --- "Mappingsniveau" -------------------------------------------------------

WindowSoortNiveau::WindowSoortNiveau(QWidget* parent)
    : QDialog(parent)
{
    setUpFixedDialog(*this, "WindowSoortNiveau", "Mappingsniveau", 343, 182);
    m_GroupBox1 = groupBox(this, "GroupBox1", "Mappingsniveau", 9, 11, 324, 127);
    m_LBniveau = new QLabel(m_GroupBox1);
    m_LBniveau->setObjectName("LBniveau");
    placeInWindow(*m_LBniveau, *m_GroupBox1, 121, 57, 100, 40);
    QFont big = m_LBniveau->font();
    big.setBold(true);
    big.setPointSize(25);
    m_LBniveau->setFont(big);
    m_LBniveau->setAlignment(Qt::AlignCenter);
    m_LBniveau->setStyleSheet("color: black");

    // Both step buttons share their height and size and differ in x: window positions 29 and 247
    // become 20 and 238 inside the box at x 9.
    auto pictureButton = [this](const char* name, const QPixmap& picture, const char* fallback, int x) {
        auto* button = new QPushButton(m_GroupBox1);
        button->setObjectName(name);
        placeInWindow(*button, *m_GroupBox1, x, 47, 66, 63);
        // Without a picture the button shows its sign as text, so that it is not blank.
        if (picture.isNull()) {
            button->setText(fallback);
        } else {
            button->setIcon(QIcon(picture));
            button->setIconSize(QSize(48, 48));
        }
        return button;
    };
    m_BBup = pictureButton("BBup", pictures::up64(), "+", 29);
    m_BBdown = pictureButton("BBdown", pictures::down64(), "-", 247);
    m_PBok = pushButton(this, "PBok", "OK", 120, 150, 103, 22);

    connect(m_BBup, &QPushButton::clicked, this, &WindowSoortNiveau::BBup_Action);
    connect(m_BBdown, &QPushButton::clicked, this, &WindowSoortNiveau::BBdown_Action);
    connect(m_PBok, &QPushButton::clicked, this, &WindowSoortNiveau::PBok_Action);
    withoutDefaultOrCancelButton(*this);
    Event_Open();
}

void WindowSoortNiveau::Event_Open()
{
    centreOnMainScreen(*this);
    showLevel();
}

// Changing iNiveau alone does not update the label; code that sets it has to come through here, as
// both step buttons do.
void WindowSoortNiveau::showLevel()
{
    m_LBniveau->setText(QString::number(iNiveau));
}

void WindowSoortNiveau::BBup_Action()
{
    // Stops at 5: from 4 it goes to 5, from 5 it computes 6 and stores 5 again. The template
    // argument is spelled out because std::min cannot deduce one type from an int64 and an int
    // literal.
    iNiveau = std::min<std::int64_t>(iNiveau + 1, 5);
    showLevel();
}

void WindowSoortNiveau::BBdown_Action()
{
    // Stops at 1: a press at level 1 computes 0 and stores 1 again.
    iNiveau = std::max<std::int64_t>(iNiveau - 1, 1);
    showLevel();
}

void WindowSoortNiveau::PBok_Action()
{
    // iNiveau is initialised to 2, so OK without a step answers "2" unless the caller set another
    // level.
    m_answer = std::to_string(iNiveau);
    accept();
}

} // namespace tallyrin
