#pragma once

#include "analysis/ui/chart_input.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QPushButton;
class QWidget;

namespace tallyrin {

class Dataset;

// What the chart window asks of the rest of the program; tests replace members.
struct ChartWindowServices {
    // A setting's value; empty when it is not set or cannot be read.
    std::function<std::string(std::string_view tag)> setting;
    std::function<void(std::string_view tag, std::string_view value)> setSetting;
    // Save dialog: the chosen file, empty when cancelled.
    std::function<QString(
        QWidget* parent, const QString& title, const QString& startFolder, const QString& name, const QString& filter)>
        saveFile;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
};

ChartWindowServices defaultChartWindowServices();

// The chart window: the series of its input as a step chart, saved as PNG or
// copied to the clipboard. It opens at the result window's last size, centred,
// titled "Details - " + the input's window name when its instruction is "1".
class ADFWindowGrafisch : public QDialog {
    Q_OBJECT
public:
    explicit ADFWindowGrafisch(ChartInput input, QWidget* parent = nullptr);
    ADFWindowGrafisch(ChartInput input, ChartWindowServices services, QWidget* parent);
    ~ADFWindowGrafisch() override;

    QWidget* CanvasMAIN() const { return m_canvas; }
    QPushButton* PBok() const { return m_ok; }
    QPushButton* PBsavePIC() const { return m_save; }
    QPushButton* PBpictoCLIPBORD() const { return m_clipboard; }

    // The last rendering, at the canvas size; null before the first paint.
    const QImage& pGrafiek() const { return m_picture; }
    bool bTrend() const { return m_trend; }

    // Renders the chart at the canvas's current size into pGrafiek.
    void CanvasMAIN_Paint();
    void PBsavePIC_Action();
    void PBpictoCLIPBORD_Action();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Event_Open();

    ChartWindowServices m_services;
    ChartInput m_input;
    QImage m_picture;
    bool m_trend = false;
    QWidget* m_canvas = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_clipboard = nullptr;
};

} // namespace tallyrin
