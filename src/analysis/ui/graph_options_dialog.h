#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <string_view>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace tallyrin {

// How a balance-over-time chart is built.
struct ChartOptions {
    std::string dateColumn = "effDate"; // "trDt" or "effDate"
    bool flipSign = false;
    bool trendLine = false;
    bool cumulative = true;
    friend bool operator==(const ChartOptions&, const ChartOptions&) = default;
};

// The answer text "effDate|false|false|true" of some options.
std::string chartOptionsAnswer(const ChartOptions& options);
// Reads an answer text; nothing unless it has exactly the four fields with
// their fixed words.
std::optional<ChartOptions> parseChartOptionsAnswer(std::string_view answer);

// "Grafiek instellingen": the date column, sign, trend line and cumulation of
// a chart. OK keeps the answer and accepts; the close box rejects and leaves
// the answer empty. Every showing starts from the initial choices.
class WindowGraphKeuze : public QDialog {
    Q_OBJECT
public:
    explicit WindowGraphKeuze(QWidget* parent = nullptr);

    QPushButton* PBok() const { return m_ok; }
    QGroupBox* GBdateType() const { return m_dateType; }
    QRadioButton* RBtrdt() const { return m_trdt; }
    QRadioButton* RBeffdate() const { return m_effdate; }
    QCheckBox* CBsignAmnt() const { return m_sign; }
    QCheckBox* CBtrendlijn() const { return m_trend; }
    QCheckBox* CBcumulatief() const { return m_cumulative; }

    ChartOptions chosen() const;
    // The answer text of the options after OK; empty before.
    const std::string& answer() const { return m_answer; }
    void PBok_Action();

private:
    void Event_Open();

    QPushButton* m_ok = nullptr;
    QGroupBox* m_dateType = nullptr;
    QRadioButton* m_trdt = nullptr;
    QRadioButton* m_effdate = nullptr;
    QCheckBox* m_sign = nullptr;
    QCheckBox* m_trend = nullptr;
    QCheckBox* m_cumulative = nullptr;
    std::string m_answer;
};

// Shows the dialog modally: the options after OK, nothing when it was closed
// without OK.
std::optional<ChartOptions> askChartOptions(QWidget* parent);

} // namespace tallyrin
