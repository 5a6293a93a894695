#include "views/ui/smart_filter_dialogs.h"

#include "core/shared_state.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallyrin::views {

namespace {

void centre(QDialog& dialog)
{
    dialog.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        dialog.move(
            area.left() + (area.width() - dialog.width()) / 2, area.top() + (area.height() - dialog.height()) / 2);
    }
}

QRadioButton* radio(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

WindowTOPBOTTOMkeuze::WindowTOPBOTTOMkeuze(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Top 10 instellingen"));
    auto* group = new QGroupBox(QStringLiteral("Hoogste of Laagste"), this);
    m_highest = radio(QStringLiteral("Hoogste"), "RBhoogste", group);
    m_lowest = radio(QStringLiteral("Laagste"), "RBlaagste", group);
    m_both = radio(QStringLiteral("Hoogste en laagste"), "RBbeide", group);
    m_highest->setChecked(true);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_highest);
    groupLayout->addWidget(m_lowest);
    groupLayout->addWidget(m_both);

    m_count = new QLineEdit(QStringLiteral("10"), this);
    m_count->setObjectName(QStringLiteral("TFaantal"));
    m_count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), m_count));
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("PBup"));
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("PBdown"));
    m_down->setArrowType(Qt::DownArrow);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("PBok"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(group, 0, 0, 1, 4);
    layout->addWidget(new QLabel(QStringLiteral("Aantal:"), this), 1, 0);
    layout->addWidget(m_count, 1, 1);
    layout->addWidget(m_up, 1, 2);
    layout->addWidget(m_down, 1, 3);
    layout->addWidget(m_ok, 2, 0, 1, 4);

    connect(m_ok, &QPushButton::clicked, this, [this] { PBok_Action(); });
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    DeclaratiesADF::sSHARE.set({});
    centre(*this);
}

void WindowTOPBOTTOMkeuze::step(int by)
{
    const int value = std::clamp(m_count->text().toInt() + by, 0, 99999);
    m_count->setText(QString::number(value));
}

void WindowTOPBOTTOMkeuze::PBok_Action()
{
    const char* flags = m_lowest->isChecked() ? "0|1" : m_both->isChecked() ? "1|1" : "1|0";
    DeclaratiesADF::sSHARE.set(std::string(flags) + "|" + m_count->text().toStdString());
    accept();
}

WindowFiLTERBEREIKkeuze::WindowFiLTERBEREIKkeuze(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Getalbereik filter"));
    auto* group = new QGroupBox(QStringLiteral("Groter dan, kleiner dan, tussen"), this);
    m_greater = radio(QStringLiteral("groter dan"), "RBgroter", group);
    m_smaller = radio(QStringLiteral("kleiner dan"), "RBkleiner", group);
    m_between = radio(QStringLiteral("tussen"), "RBtussen", group);
    m_notBetween = radio(QStringLiteral("niet tussen"), "RBniettussen", group);
    m_greater->setChecked(true);
    auto* groupLayout = new QVBoxLayout(group);
    for (QRadioButton* b : { m_greater, m_smaller, m_between, m_notBetween })
        groupLayout->addWidget(b);

    // Digits, one decimal separator ("." or ","), a minus sign only in front.
    const QRegularExpression number(QStringLiteral("-?\\d*([.,]\\d*)?"));
    m_value1 = new QLineEdit(QStringLiteral("0"), this);
    m_value1->setObjectName(QStringLiteral("TFwaarde1"));
    m_value1->setValidator(new QRegularExpressionValidator(number, m_value1));
    m_value2 = new QLineEdit(QStringLiteral("0"), this);
    m_value2->setObjectName(QStringLiteral("TFwaarde2"));
    m_value2->setValidator(new QRegularExpressionValidator(number, m_value2));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("PBok"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(group, 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Waarde 1:"), this), 1, 0);
    layout->addWidget(m_value1, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Waarde 2:"), this), 2, 0);
    layout->addWidget(m_value2, 2, 1);
    layout->addWidget(m_ok, 3, 0, 1, 2);

    connect(m_ok, &QPushButton::clicked, this, [this] { PBok_Action(); });
    DeclaratiesADF::sSHARE.set({});
    centre(*this);
}

void WindowFiLTERBEREIKkeuze::PBok_Action()
{
    const char* code = m_smaller->isChecked() ? "<"
        : m_between->isChecked()              ? "t"
        : m_notBetween->isChecked()           ? "n"
                                              : ">";
    DeclaratiesADF::sSHARE.set(
        std::string(code) + "|" + m_value1->text().toStdString() + "|" + m_value2->text().toStdString());
    accept();
}

} // namespace tallyrin::views
