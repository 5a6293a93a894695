/*
 * Shows the risk test settings in a dialog whose controls are made from one table and found again
 * by object name. The first showing centres the window and loads the stored settings string into
 * the controls. Both buttons turn the controls back into such a string, which OK stores before
 * closing and the other button hands to the classification run. Two name tables fix which control
 * belongs to which index of RiskChoices, for reading and for writing. Loading, storing, running
 * and table creation go through callbacks that are tested before use and may be unset.
 */
#include "analysis/ui/risk_score_window.h"

#include "core/ui/menu_openers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>

namespace tallyrin::analysis {

namespace {

// The window constructed last, as long as it lives. It does not own the window: the constructor
// sets it and the destructor clears it.
WindowRiskScore* g_open = nullptr;

enum class Kind { Check, Field, Button, Group, Radio, Label };

// One row per control. The name becomes the Qt object name, the key by which the accessors and the
// two name tables below find the control, so renaming a row means renaming it there too. A null
// tip means no tooltip.
struct ControlLayout {
    const char* name;
    Kind kind;
    int left, top, width, height;
    const char* text; // caption or initial text
    const char* tip;
};

// In creation order, which is also the tab order; the radio buttons sit in
// the group box, at window coordinates here.
constexpr ControlLayout kControls[] = {
    { "CBzscore", Kind::Check, 32, 55, 205, 20, "Z-score", "Flag voor outliers binnen grootboekrekening" },
    { "CBround", Kind::Check, 32, 184, 205, 20, "Ronde bedragen",
        "Flag indien er sprake van een rondbedrag, bijvoorbeel 1.000." },
    { "CBzoektermen", Kind::Check, 32, 216, 205, 20, "Zoektermen",
        "Flag indien bepaalde term voorkomt. Zie ook menu instellingen." },
    { "CBnegatief", Kind::Check, 32, 248, 205, 20, "Negatief",
        "Flag indien een bedrag negatief is ingevoerd. Bijvoorbeeld -/-1.000 als omzet. Dus amnt had "
        "oorspronkelijk in ADF een min-teken!" },
    { "CBweekend", Kind::Check, 32, 280, 205, 20, "Weekend",
        "Flag indien transactie op een zaterdag of zondag is geboekt." },
    { "CBfeestdag", Kind::Check, 32, 312, 205, 20, "Feestdag", "Flag indien transactie op een feestdag is geboekt." },
    { "TFround", Kind::Field, 249, 182, 80, 22, "1", nullptr },
    { "PBok", Kind::Button, 579, 408, 219, 40, "OK", nullptr },
    { "TFzoekterm", Kind::Field, 249, 214, 80, 22, "1", nullptr },
    { "TFnegatief", Kind::Field, 249, 246, 80, 22, "1", nullptr },
    { "TFweekend", Kind::Field, 249, 278, 80, 22, "1", nullptr },
    { "TFfeestdag", Kind::Field, 249, 310, 80, 22, "1", nullptr },
    { "GBweekendenfeestdag", Kind::Group, 353, 280, 445, 52, "Weekend en feestdag flag op basis van:", nullptr },
    { "RBtrdt", Kind::Radio, 363, 304, 113, 20, "Trdate", nullptr },
    { "RBeffdate", Kind::Radio, 499, 304, 113, 20, "Effdate", nullptr },
    { "RBbeidedates", Kind::Radio, 654, 304, 113, 20, "Beide", nullptr },
    { "PBuitvoeren", Kind::Button, 55, 408, 219, 40, "Risico analyse uitvoeren", nullptr },
    { "CBdagb", Kind::Check, 32, 344, 205, 20, "Dagboek",
        "Flag indien er sprake is van memoriaal boek (handmatige boekingen). Meestal type 'M'." },
    { "TFdagboek", Kind::Field, 249, 342, 80, 22, "1", nullptr },
    { "LBtest", Kind::Label, 32, 30, 152, 20, "Risico tests:", nullptr },
    { "LBscore", Kind::Label, 249, 30, 103, 20, "Score (z2>9)", nullptr },
    { "CBdagbTpM", Kind::Check, 362, 344, 135, 20, "JrnTp M(emoriaal)", nullptr },
    { "CBdagbTpZ", Kind::Check, 538, 344, 135, 20, "JrnTp Z (general)", nullptr },
    { "CBamount", Kind::Check, 32, 152, 205, 20, "Omvang bedrag", "Flag als absolute bedrag hoger is." },
    { "TFamount", Kind::Field, 249, 152, 80, 22, "1", nullptr },
    { "LBbedrag", Kind::Label, 362, 153, 238, 20, "Indien absoluut bedrag hoger dan:", nullptr },
    { "TFamnthigher", Kind::Field, 612, 151, 149, 22, "100000", nullptr },
    { "CBzeldzaam", Kind::Check, 32, 120, 205, 20, "Weinig gebruik rekening",
        "Indien rekening minder dan 10 transacties heeft (wordt niet meegenomen bij Z-Score!)" },
    { "LBscore1", Kind::Label, 249, 95, 80, 20, "Score", nullptr },
    { "TFzeldzaam", Kind::Field, 249, 120, 80, 22, "1", nullptr },
    { "LBscore2", Kind::Label, 385, 30, 103, 20, "Score (z2>16)", nullptr },
    { "LBscore3", Kind::Label, 530, 30, 103, 20, "Score (z2>25)", nullptr },
    { "TFzscore1", Kind::Field, 249, 53, 80, 22, "1", nullptr },
    { "TFzscore2", Kind::Field, 385, 53, 80, 22, "2", nullptr },
    { "TFzscore3", Kind::Field, 530, 53, 80, 22, "3", nullptr },
    { "CBforceerDB", Kind::Check, 307, 418, 158, 20, "Forceer database update", nullptr },
};

// The control of each switch and each number of the settings string.
constexpr std::array<const char*, FlagCount> kFlagControls { "CBfeestdag", "CBnegatief", "CBround", "CBweekend",
    "CBzoektermen", "CBzscore", "CBdagb", "CBamount", "CBzeldzaam", "CBdagbTpM", "CBdagbTpZ" };
// The index ties a control to numbers[i] of RiskChoices. Swapping two entries still compiles but
// puts the values in each other's place. Each name must belong to a Field row, because choices()
// and setChoices() look it up as a QLineEdit.
constexpr std::array<const char*, NumberCount> kNumberControls { "TFfeestdag", "TFnegatief", "TFround", "TFweekend",
    "TFzoekterm", "TFdagboek", "TFamount", "TFzeldzaam", "TFzscore1", "TFzscore2", "TFzscore3", "TFamnthigher" };

// Changes a copy of the widget's current font, so family and size stay as they were.
void boldFont(QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

} // namespace

WindowRiskScore::WindowRiskScore(RiskScoreServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setWindowTitle(QStringLiteral("Risicoclassificatie berekenen"));
    // CustomizeWindowHint switches off the default title bar hints, which leaves the title and the
    // close button asked for here.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(848, 482);
    CreateControls();
    g_open = this;
}

WindowRiskScore::~WindowRiskScore()
{
    // If a second window was constructed meanwhile, the pointer belongs to that one and destroying
    // the first must leave it alone.
    if (g_open == this)
        g_open = nullptr;
}

WindowRiskScore* WindowRiskScore::accessor()
{
    return g_open;
}

// Makes one widget per table row. All kinds except the radio buttons share the naming, placing and
// tooltip code at the end of the loop. The buttons are connected after the loop because PBok() and
// PBuitvoeren() search by the object names given inside it.
void WindowRiskScore::CreateControls()
{
    // Filled by the Group row, so that row has to come before the Radio rows. A radio button made
    // earlier would get a null parent and would not be a child of this window, so the accessors
    // could not find it.
    QGroupBox* group = nullptr;
    // The lower bound 0 lets a field be empty, so choices() can return an empty text for a number.
    // With most = 1 the pattern is [0-9]{0,1}: one digit or nothing.
    const auto digits = [this](int most) {
        return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(most)), this);
    };
    for (const ControlLayout& control : kControls) {
        QWidget* widget = nullptr;
        const QString text = QString::fromUtf8(control.text);
        switch (control.kind) {
        case Kind::Check: {
            auto* box = new QCheckBox(text, this);
            const QString name = QString::fromLatin1(control.name);
            // These states remain when no settings are stored: all tests ticked, the forced
            // database update not.
            box->setChecked(name != QLatin1String("CBforceerDB"));
            if (name == QLatin1String("CBdagbTpM") || name == QLatin1String("CBdagbTpZ"))
                boldFont(box);
            widget = box;
            break;
        }
        case Kind::Field: {
            auto* field = new QLineEdit(text, this);
            field->setAlignment(Qt::AlignCenter);
            // The threshold takes up to 15 digits without separators; the other fields take a
            // single digit, 0 to 9.
            field->setValidator(digits(QLatin1String(control.name) == QLatin1String("TFamnthigher") ? 15 : 1));
            boldFont(field);
            widget = field;
            break;
        }
        case Kind::Button: {
            auto* button = new QPushButton(text, this);
            // Push buttons in a QDialog are auto-default unless told otherwise. Without these two
            // calls, Enter in a text field could press a button and so store the settings or start
            // a run.
            button->setAutoDefault(false);
            button->setDefault(false);
            boldFont(button);
            widget = button;
            break;
        }
        case Kind::Group:
            group = new QGroupBox(text, this);
            boldFont(group);
            widget = group;
            break;
        case Kind::Radio: {
            // The group box as common parent makes the three radio buttons exclude one another.
            auto* radio = new QRadioButton(text, group);
            radio->setChecked(QLatin1String(control.name) == QLatin1String("RBeffdate"));
            radio->setObjectName(QString::fromLatin1(control.name));
            // A child is placed relative to its parent, and 353 and 280 are the left and top of
            // the GBweekendenfeestdag row. RBtrdt at 363, 304 thus lands at 10, 24 inside the box.
            // If that row moves, these two numbers must follow.
            radio->setGeometry(control.left - 353, control.top - 280, control.width, control.height);
            // Goes straight to the next row, because the shared code below would place the button
            // again with its window coordinates.
            continue;
        }
        case Kind::Label: {
            auto* label = new QLabel(text, this);
            boldFont(label);
            widget = label;
            break;
        }
        }
        widget->setObjectName(QString::fromLatin1(control.name));
        widget->setGeometry(control.left, control.top, control.width, control.height);
        if (control.tip)
            widget->setToolTip(QString::fromUtf8(control.tip));
    }
    connect(PBok(), &QPushButton::clicked, this, [this] { PBok_Action(); });
    connect(PBuitvoeren(), &QPushButton::clicked, this, [this] { PBuitvoeren_Action(); });
}

// Searches the children by type and object name on every call and gives nullptr when either does
// not match. The class uses the result without a test, so a name passed here must occur in
// kControls with a kind that fits T.
template <typename T> T* WindowRiskScore::control(const char* name) const
{
    return findChild<T*>(QString::fromLatin1(name));
}

// This accessor and those below need CreateControls() to have run, which the constructor sees to.
// The window owns the controls, so the pointers last no longer than it does.
QCheckBox* WindowRiskScore::CBzscore() const
{
    return control<QCheckBox>("CBzscore");
}
QCheckBox* WindowRiskScore::CBround() const
{
    return control<QCheckBox>("CBround");
}
QCheckBox* WindowRiskScore::CBzoektermen() const
{
    return control<QCheckBox>("CBzoektermen");
}
QCheckBox* WindowRiskScore::CBnegatief() const
{
    return control<QCheckBox>("CBnegatief");
}
QCheckBox* WindowRiskScore::CBweekend() const
{
    return control<QCheckBox>("CBweekend");
}
QCheckBox* WindowRiskScore::CBfeestdag() const
{
    return control<QCheckBox>("CBfeestdag");
}
QLineEdit* WindowRiskScore::TFround() const
{
    return control<QLineEdit>("TFround");
}
QPushButton* WindowRiskScore::PBok() const
{
    return control<QPushButton>("PBok");
}
QLineEdit* WindowRiskScore::TFzoekterm() const
{
    return control<QLineEdit>("TFzoekterm");
}
QLineEdit* WindowRiskScore::TFnegatief() const
{
    return control<QLineEdit>("TFnegatief");
}
QLineEdit* WindowRiskScore::TFweekend() const
{
    return control<QLineEdit>("TFweekend");
}
QLineEdit* WindowRiskScore::TFfeestdag() const
{
    return control<QLineEdit>("TFfeestdag");
}
QGroupBox* WindowRiskScore::GBweekendenfeestdag() const
{
    return control<QGroupBox>("GBweekendenfeestdag");
}
// The radio buttons are children of the group box and not of the window itself; they are found
// because findChild searches recursively by default.
QRadioButton* WindowRiskScore::RBtrdt() const
{
    return control<QRadioButton>("RBtrdt");
}
QRadioButton* WindowRiskScore::RBeffdate() const
{
    return control<QRadioButton>("RBeffdate");
}
QRadioButton* WindowRiskScore::RBbeidedates() const
{
    return control<QRadioButton>("RBbeidedates");
}
QPushButton* WindowRiskScore::PBuitvoeren() const
{
    return control<QPushButton>("PBuitvoeren");
}
QCheckBox* WindowRiskScore::CBdagb() const
{
    return control<QCheckBox>("CBdagb");
}
QLineEdit* WindowRiskScore::TFdagboek() const
{
    return control<QLineEdit>("TFdagboek");
}
QCheckBox* WindowRiskScore::CBdagbTpM() const
{
    return control<QCheckBox>("CBdagbTpM");
}
QCheckBox* WindowRiskScore::CBdagbTpZ() const
{
    return control<QCheckBox>("CBdagbTpZ");
}
QCheckBox* WindowRiskScore::CBamount() const
{
    return control<QCheckBox>("CBamount");
}
QLineEdit* WindowRiskScore::TFamount() const
{
    return control<QLineEdit>("TFamount");
}
// Holds the amount to compare with, while TFamount on the same row holds the score.
QLineEdit* WindowRiskScore::TFamnthigher() const
{
    return control<QLineEdit>("TFamnthigher");
}
QCheckBox* WindowRiskScore::CBzeldzaam() const
{
    return control<QCheckBox>("CBzeldzaam");
}
QLineEdit* WindowRiskScore::TFzeldzaam() const
{
    return control<QLineEdit>("TFzeldzaam");
}
QLineEdit* WindowRiskScore::TFzscore1() const
{
    return control<QLineEdit>("TFzscore1");
}
QLineEdit* WindowRiskScore::TFzscore2() const
{
    return control<QLineEdit>("TFzscore2");
}
QLineEdit* WindowRiskScore::TFzscore3() const
{
    return control<QLineEdit>("TFzscore3");
}
// Absent from kFlagControls, so its state is neither stored nor loaded. It is a request for one
// run, which PBuitvoeren_Action() clears again.
QCheckBox* WindowRiskScore::CBforceerDB() const
{
    return control<QCheckBox>("CBforceerDB");
}

// Copies each control into the slot with the same index. Number texts are taken as they stand,
// without conversion, so an empty field becomes an empty string.
RiskChoices WindowRiskScore::choices() const
{
    RiskChoices result;
    for (std::size_t i = 0; i < FlagCount; ++i)
        result.flags[i] = control<QCheckBox>(kFlagControls[i])->isChecked();
    for (std::size_t i = 0; i < NumberCount; ++i)
        result.numbers[i] = control<QLineEdit>(kNumberControls[i])->text().toStdString();
    // Neither T nor B ticked gives 'E', so the date letter always has a value.
    result.date = RBtrdt()->isChecked() ? 'T' : RBbeidedates()->isChecked() ? 'B' : 'E';
    return result;
}

// The reverse of choices(), with the same index order. A date letter other than 'T' or 'B' selects
// RBeffdate, and ticking one radio button unticks the other two. CBforceerDB is left as it is.
void WindowRiskScore::setChoices(const RiskChoices& choices)
{
    for (std::size_t i = 0; i < FlagCount; ++i)
        control<QCheckBox>(kFlagControls[i])->setChecked(choices.flags[i]);
    for (std::size_t i = 0; i < NumberCount; ++i)
        control<QLineEdit>(kNumberControls[i])->setText(QString::fromStdString(choices.numbers[i]));
    (choices.date == 'T' ? RBtrdt() : choices.date == 'B' ? RBbeidedates() : RBeffdate())->setChecked(true);
}

// A window can be shown again after being hidden. m_opened limits centring and loading to the
// first time, so a later showing does not replace the user's changes with the stored settings.
void WindowRiskScore::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_opened) {
        // Set before the call, so a show event that arrives during Event_Open() does not start it
        // a second time.
        m_opened = true;
        Event_Open();
    }
}

void WindowRiskScore::Event_Open()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        // On a 1920 by 1080 screen this gives (1920 - 848) / 2 = 536 and (1080 - 482) / 2 = 299;
        // the cast drops half pixels.
        move(static_cast<int>((size.width() - width()) / 2.0), static_cast<int>((size.height() - height()) / 2.0));
    }
    LaadStartWaardes();
}

void WindowRiskScore::LaadStartWaardes()
{
    // A missing callback and an empty string come to the same thing: the controls keep the states
    // from CreateControls().
    const std::string stored = m_services.loadSettings ? m_services.loadSettings() : std::string();
    if (!stored.empty())
        setChoices(parseRiskChoices(stored, choices()));
}

void WindowRiskScore::Makeinstuctions()
{
    // A snapshot: later changes to the controls do not reach m_sInstructies, which is why both
    // button actions call this first.
    m_sInstructies = buildRiskSettings(choices());
}

void WindowRiskScore::PBok_Action()
{
    Makeinstuctions();
    // Without a store callback nothing is saved, yet the window still closes as accepted.
    if (m_services.storeSettings) {
        const Status stored = m_services.storeSettings(m_sInstructies);
        if (!stored) {
            const QString text = QStringLiteral("De instellingen konden niet worden opgeslagen: %1")
                                     .arg(QString::fromStdString(stored.error().message));
            // The callback replaces the message box, which would wait for the user to dismiss it.
            if (m_services.showMessage)
                m_services.showMessage(this, text);
            else
                QMessageBox::warning(this, windowTitle(), text);
            return;
        }
    }
    accept();
}

void WindowRiskScore::PBuitvoeren_Action()
{
    if (CBforceerDB()->isChecked()) {
        if (m_services.recreateRiskTable)
            m_services.recreateRiskTable(this);
        // Cleared after use, so pressing the button again in the same window does not re-create
        // the table once more. This happens even when no callback is set.
        CBforceerDB()->setChecked(false);
    }
    // Built anew so that the run uses what is on the screen, including choices that were not
    // stored with OK.
    Makeinstuctions();
    if (m_services.runClassification)
        m_services.runClassification(this, m_sInstructies);
}

// The closure keeps the services for as long as the menu item is bound. Each opening copies them
// into a fresh window, so the item can be used repeatedly. The window may live on the stack
// because exec() returns after it has closed.
void registerRiskMenuOpeners(RiskScoreServices services)
{
    registerMenuOpener("MIRISKcalculation", [services = std::move(services)](QWidget* parent) {
        WindowRiskScore window(services, parent);
        window.exec();
    });
}

} // namespace tallyrin::analysis
