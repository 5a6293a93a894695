#include "core/ui/text_fit.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <unordered_map>

namespace tallyrin {

namespace {

// Added to a text's width before the style is asked for a button's width, so
// that the style's smallest button width does not count as room for the text.
constexpr int kStyleRoom = 100;
// Recursion guard for controls pushing one another along.
constexpr int kMostSteps = 64;
constexpr const char* kFittedProperty = "tallyrinTextFitted";

int pushButtonWidth(const QPushButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.features = QStyleOptionButton::None;
    if (button.isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (button.menu())
        option.features |= QStyleOptionButton::HasMenu;
    if (button.autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button.isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    const QFontMetrics metrics = button.fontMetrics();
    int content = metrics.size(Qt::TextShowMnemonic, button.text()).width();
    if (!button.icon().isNull())
        content += button.iconSize().width() + 4;
    const QSize size = button.style()->sizeFromContents(
        QStyle::CT_PushButton, &option, QSize(content + kStyleRoom, metrics.height()), &button);
    return size.width() - kStyleRoom;
}

// Item views, spin boxes, combo boxes and tab bars place their own parts.
bool partOfCompositeWidget(const QWidget& widget)
{
    for (const QWidget* up = widget.parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QAbstractSpinBox*>(up)
            || qobject_cast<const QComboBox*>(up) || qobject_cast<const QTabBar*>(up))
            return true;
    }
    return false;
}

bool placedByPosition(const QWidget& widget)
{
    const QWidget* parent = widget.parentWidget();
    return !widget.isWindow() && parent && !parent->layout();
}

bool isScrolledContent(const QWidget& widget)
{
    const QWidget* viewport = widget.parentWidget();
    const auto* area = viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport;
}

// A label placed at a fixed position too low for its lines grows up and down
// around its middle, staying inside its holder.
void growLabelHeight(QLabel& label)
{
    if (label.text().isEmpty() || !label.pixmap().isNull() || !placedByPosition(label))
        return;
    const int need = label.wordWrap() ? label.heightForWidth(label.width()) : label.sizeHint().height();
    const int holderHeight = label.parentWidget()->height();
    if (need <= label.height() || need > holderHeight)
        return;
    const int top = std::clamp(label.y() - (need - label.height()) / 2, 0, holderHeight - need);
    if (label.minimumHeight() == label.maximumHeight())
        label.setFixedHeight(need);
    label.setGeometry(label.x(), top, label.width(), need);
}

class Fitter {
public:
    void grow(QWidget& widget, int width)
    {
        if (width <= widget.width() || m_steps >= kMostSteps)
            return;
        ++m_steps;
        if (widget.isWindow()) {
            growWindow(widget, width);
        } else if (placedByPosition(widget)) {
            startOf(widget);
            if (widget.minimumWidth() == widget.maximumWidth())
                widget.setFixedWidth(width);
            else
                widget.resize(width, widget.height());
            if (!isScrolledContent(widget))
                makeRoom(widget);
        } else if (QWidget* holder = widget.parentWidget()) {
            // The holder's layout gives the control the width it now asks for.
            widget.setMaximumWidth(std::max(widget.maximumWidth(), width));
            widget.setMinimumWidth(std::max(widget.minimumWidth(), width));
            holder->layout()->invalidate();
            growToLayout(*holder);
        }
        --m_steps;
    }

    void growToLayout(QWidget& holder)
    {
        if (QLayout* layout = holder.layout())
            grow(holder, layout->totalMinimumSize().width());
    }

private:
    static void growWindow(QWidget& window, int width)
    {
        if (window.minimumWidth() == window.maximumWidth()) {
            window.setFixedWidth(width);
        } else {
            window.setMinimumWidth(std::max(window.minimumWidth(), width));
            window.setMaximumWidth(std::max(window.maximumWidth(), width));
            window.resize(width, window.height());
        }
    }

    // Where a widget was before this fitting changed anything.
    QRect startOf(const QWidget& widget) { return m_start.try_emplace(&widget, widget.geometry()).first->second; }

    // After `widget` grew or moved: controls of its column and panels that
    // were drawn behind it grow with it, controls that were to its right on
    // the same line move out of its way, and its holder grows to keep its
    // right margin.
    void makeRoom(QWidget& widget)
    {
        QWidget& holder = *widget.parentWidget();
        const QRect before = startOf(widget);
        const QRect after = widget.geometry();
        for (QObject* child : holder.children()) {
            auto* other = qobject_cast<QWidget*>(child);
            if (!other || other == &widget || other->isWindow())
                continue;
            const QRect place = startOf(*other);
            const QRect now = other->geometry();
            if (place.left() == before.left() && place.width() == before.width()) {
                // Controls of one column stay one column.
                grow(*other, after.width());
            } else if (place.contains(before) && place != before) {
                const int margin = std::min(place.right() - before.right(), 24);
                grow(*other, after.right() + margin + 1 - now.left());
            } else if (place.left() > before.right() && place.top() <= after.bottom()
                && place.bottom() >= after.top()) {
                const int gap = std::min(place.left() - before.right() - 1, 6);
                const int shift = after.right() + 1 + gap - now.left();
                if (shift > 0 && m_steps < kMostSteps) {
                    ++m_steps;
                    other->move(now.left() + shift, now.top());
                    makeRoom(*other);
                    --m_steps;
                }
            }
        }
        const int margin = std::clamp(startOf(holder).width() - 1 - before.right(), 0, 12);
        if (after.right() + margin >= holder.width())
            grow(holder, after.right() + 1 + margin);
    }

    std::unordered_map<const QWidget*, QRect> m_start;
    int m_steps = 0;
};

void refitWhenSectionsChange(QHeaderView& header)
{
    if (header.property(kFittedProperty).toBool())
        return;
    header.setProperty(kFittedProperty, true);
    QPointer<QHeaderView> watched(&header);
    const auto refit = [watched] {
        if (watched)
            fitHeaderSections(*watched);
    };
    QObject::connect(&header, &QHeaderView::sectionCountChanged, &header, refit);
}

class TextFitWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::LayoutRequest) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* window = widget->window();
        if (type == QEvent::Show && widget == window && !window->property(kFittedProperty).toBool()) {
            window->setProperty(kFittedProperty, true);
            const QSize before = window->size();
            fitControlsToText(*window);
            recentre(*window, before);
        } else if (type == QEvent::LayoutRequest && widget->isVisible() && window->property(kFittedProperty).toBool()) {
            fitControlsToText(*window);
        }
        return false;
    }

private:
    // A window that grew before it first showed keeps its middle where it was.
    static void recentre(QWidget& window, const QSize& before)
    {
        const QSize growth = window.size() - before;
        if (growth.width() <= 0 && growth.height() <= 0)
            return;
        QPoint place = window.pos() - QPoint(std::max(growth.width(), 0) / 2, std::max(growth.height(), 0) / 2);
        if (const QScreen* screen = window.screen()) {
            const QRect area = screen->availableGeometry();
            place.setX(std::max(place.x(), area.left()));
            place.setY(std::max(place.y(), area.top()));
        }
        window.move(place);
    }
};

} // namespace

int widthForText(const QWidget& control)
{
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
            return 0;
        return label->sizeHint().width();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control))
        return button->text().isEmpty() ? 0 : pushButtonWidth(*button);
    if (qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control))
        return static_cast<const QAbstractButton&>(control).text().isEmpty() ? 0 : control.sizeHint().width();
    if (const auto* tool = qobject_cast<const QToolButton*>(&control)) {
        const bool iconOnly = tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull();
        return tool->text().isEmpty() || iconOnly ? 0 : tool->sizeHint().width();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&control))
        return group->title().isEmpty() ? 0 : group->minimumSizeHint().width();
    return 0;
}

void fitHeaderSections(QHeaderView& header)
{
    if (header.orientation() != Qt::Horizontal || header.isHidden())
        return;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        if (header.isSectionHidden(logical))
            continue;
        const QHeaderView::ResizeMode mode = header.sectionResizeMode(logical);
        if (mode != QHeaderView::Interactive && mode != QHeaderView::Fixed)
            continue;
        const int need = header.sectionSizeHint(logical);
        if (need > header.sectionSize(logical))
            header.resizeSection(logical, need);
    }
}

void fitColumnsToRows(QTableView& view, const std::vector<int>& columns, int first, int last)
{
    const QAbstractItemModel* model = view.model();
    if (!model || first > last)
        return;
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    constexpr int kMeasured = 16; // of the longest texts, the ones measured
    for (const int column : columns) {
        // Only the longest texts can be the widest: measuring every row costs
        // too much for tens of thousands of rows.
        qsizetype longest = 0;
        std::vector<int> rows;
        for (int row = first; row <= last; ++row) {
            const qsizetype length = model->data(model->index(row, column), Qt::DisplayRole).toString().size();
            if (length > longest) {
                longest = length;
                rows.clear();
            }
            if (length == longest && rows.size() < kMeasured)
                rows.push_back(row);
        }
        QAbstractItemDelegate* delegate = view.itemDelegateForColumn(column);
        if (!delegate)
            delegate = view.itemDelegate();
        int widest = 0;
        for (const int row : rows)
            widest = std::max(widest, delegate->sizeHint(option, model->index(row, column)).width());
        const int need = widest + (view.showGrid() ? 1 : 0);
        if (need > view.columnWidth(column))
            view.setColumnWidth(column, need);
    }
}

void fitControlsToText(QWidget& window)
{
    Fitter fitter;
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (widget->window() != &window)
            continue;
        if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            fitHeaderSections(*header);
            refitWhenSectionsChange(*header);
            continue;
        }
        if (partOfCompositeWidget(*widget))
            continue;
        if (const int need = widthForText(*widget); need > 0)
            fitter.grow(*widget, need);
        if (auto* label = qobject_cast<QLabel*>(widget))
            growLabelHeight(*label);
    }
    for (QWidget* widget : widgets) {
        if (widget->window() == &window && widget->layout() && !partOfCompositeWidget(*widget))
            fitter.growToLayout(*widget);
    }
    fitter.growToLayout(window);
}

QObject* fitWindowsToText(QCoreApplication& application)
{
    auto* watcher = new TextFitWatcher(&application);
    application.installEventFilter(watcher);
    return watcher;
}

} // namespace tallyrin
