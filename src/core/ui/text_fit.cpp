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
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace tallyrin {

namespace {

// Added to a text's width before the style is asked for a button's width, so
// that the style's smallest button width does not count as room for the text.
constexpr int kStyleRoom = 100;
// Recursion guard for controls pushing one another along.
constexpr int kMostSteps = 64;
constexpr const char* kFittedProperty = "tallyrinTextFitted";
// What the fitter changed on a widget: its shape before (the design) and after.
constexpr const char* kDesignProperty = "tallyrinDesignShape";
// The widths of the window's texts when it was last fitted.
constexpr const char* kNeedsProperty = "tallyrinTextNeeds";
// The tip the fitter gave a label whose text it shows shortened.
constexpr const char* kElidedTipProperty = "tallyrinElidedTip";
// How much wider than its design the last fit let a text control become.
constexpr const char* kExtraProperty = "tallyrinTextExtra";
// No limit on how much wider than its design a control may become.
constexpr int kNoLimit = INT_MAX / 4;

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

void refitWhenSectionsChange(QHeaderView& header);

// A widget's size and size limits.
struct Shape {
    QRect geometry;
    QSize minimum;
    QSize maximum;
    bool operator==(const Shape&) const = default;
};

Shape shapeOf(const QWidget& widget)
{
    return { widget.geometry(), widget.minimumSize(), widget.maximumSize() };
}

// The width a window may take: the free part of its screen less its frame,
// or its design's width when that is wider already.
int widthCap(const QWidget& window, int designWidth)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return kNoLimit;
    const int frame = std::max(window.frameGeometry().width() - window.width(), 0);
    return std::max(screen->availableGeometry().width() - frame, designWidth);
}

// A window whose layout sets its size from what it holds.
bool sizedByLayout(const QWidget& window)
{
    return window.layout() && window.layout()->sizeConstraint() == QLayout::SetFixedSize;
}

class Fitter {
public:
    // Text controls become at most `extra` wider than they were at the start.
    explicit Fitter(QWidget& window, int extra = kNoLimit)
        : m_window(window)
        , m_extra(extra)
        , m_cap(widthCap(window, window.width()))
    {
    }

    // How wide the window would have become without the screen's limit.
    // A window its layout sizes takes the width its layout asks for once it
    // is laid out; the fit leaves its live width to that.
    int wantedWidth() const
    {
        const int now = sizedByLayout(m_window) ? m_window.layout()->totalMinimumSize().width() : m_window.width();
        return std::max(m_wanted, now);
    }
    int cap() const { return m_cap; }

    // Grows a control to show its text: by no more than the limit.
    void growText(QWidget& widget, int need)
    {
        // The limit counts from the design, so that a refit with the limit of
        // the fit before grows nothing that fit grew.
        const int start = designWidthOf(widget);
        const int allowed = m_extra >= kNoLimit ? need : std::min(need, start + m_extra);
        if (allowed < need && !placedByPosition(widget) && !widget.isWindow() && widget.parentWidget()
            && widget.minimumWidth() != allowed) {
            // In a layout a control asks for its whole text unless told less.
            touch(widget);
            widget.setMinimumWidth(allowed);
            widget.parentWidget()->layout()->invalidate();
        }
        grow(widget, allowed);
    }

    void grow(QWidget& widget, int width)
    {
        if (width <= widget.width() || m_steps >= kMostSteps)
            return;
        ++m_steps;
        touch(widget);
        if (widget.isWindow()) {
            growWindow(widget, width);
        } else if (placedByPosition(widget)) {
            startOf(widget);
            if (widget.minimumWidth() == widget.maximumWidth())
                widget.setFixedWidth(width);
            else
                widget.resize(width, widget.height());
            stretchFullWidthParts(widget, width);
            if (!isScrolledContent(widget))
                makeRoom(widget);
        } else if (QWidget* holder = widget.parentWidget()) {
            // The holder's layout gives the control the width it now asks for.
            widget.setMaximumWidth(std::max(widget.maximumWidth(), width));
            widget.setMinimumWidth(std::max(widget.minimumWidth(), width));
            stretchFullWidthParts(widget, width);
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

    // Records on every widget it changed its shape before and after, so that
    // a later fit can put it back.
    void keepRecords()
    {
        for (const auto& [widget, before] : m_before) {
            if (!widget)
                continue;
            QVariantList record;
            const QVariant old = widget->property(kDesignProperty);
            const Shape design = old.isValid() ? toShape(old.toList(), 0) : before;
            const Shape after = shapeOf(*widget);
            if (design == after) {
                widget->setProperty(kDesignProperty, QVariant());
                continue;
            }
            widget->setProperty(kDesignProperty,
                QVariantList {
                    design.geometry, design.minimum, design.maximum, after.geometry, after.minimum, after.maximum });
        }
    }

    static Shape toShape(const QVariantList& record, int at)
    {
        return { record.value(at).toRect(), record.value(at + 1).toSize(), record.value(at + 2).toSize() };
    }

private:
    void growWindow(QWidget& window, int width)
    {
        m_wanted = std::max(m_wanted, width);
        if (sizedByLayout(window))
            return; // its layout gives it the size of what it holds
        width = std::min(width, std::max(m_cap, window.width()));
        if (width <= window.width())
            return;
        if (window.minimumWidth() == window.maximumWidth()) {
            window.setFixedWidth(width);
        } else {
            window.setMinimumWidth(std::max(window.minimumWidth(), width));
            window.setMaximumWidth(std::max(window.maximumWidth(), width));
            window.resize(width, window.height());
        }
    }

    void touch(QWidget& widget)
    {
        const QPointer<QWidget> key(&widget);
        for (const auto& [known, shape] : m_before) {
            if (known == key)
                return;
        }
        m_before.emplace_back(key, shapeOf(widget));
    }

    int designWidthOf(const QWidget& widget)
    {
        const QVariant record = widget.property(kDesignProperty);
        return record.isValid() ? toShape(record.toList(), 0).geometry.width() : startOf(widget).width();
    }

    // Where a widget was before this fitting changed anything.
    QRect startOf(const QWidget& widget) { return m_start.try_emplace(&widget, widget.geometry()).first->second; }

    // Parts placed over a box's whole width, as a footer bar, widen with it;
    // a centred text placed on the box's middle, as a footer's, stays there.
    void stretchFullWidthParts(QWidget& box, int width)
    {
        if (box.layout())
            return;
        const int startWidth = startOf(box).width();
        for (QObject* child : box.children()) {
            auto* part = qobject_cast<QWidget*>(child);
            if (!part || part->isWindow() || !placedByPosition(*part))
                continue;
            const QRect place = startOf(*part);
            if (place.left() <= 0 && place.right() >= startWidth - 1) {
                grow(*part, width - place.left());
            } else if (const auto* label = qobject_cast<const QLabel*>(part); label
                       && (label->alignment() & Qt::AlignHCenter)
                       && std::abs(2 * place.left() + place.width() - startWidth) <= 1) {
                const int left = (width - part->width()) / 2;
                if (left > part->x()) {
                    touch(*part);
                    part->move(left, part->y());
                }
            }
        }
    }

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
                    touch(*other);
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

    QWidget& m_window;
    const int m_extra;
    const int m_cap;
    int m_wanted = 0;
    std::unordered_map<const QWidget*, QRect> m_start;
    std::vector<std::pair<QPointer<QWidget>, Shape>> m_before;
    int m_steps = 0;
};

// The widgets of a window, the window first.
QList<QWidget*> partsOf(QWidget& window)
{
    QList<QWidget*> parts { &window };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->window() == &window)
            parts.push_back(widget);
    }
    return parts;
}

// Puts back what earlier fits changed, where nothing else has changed it
// since: a window whose texts became short again returns to its design.
// Returns the window's design width.
int restoreDesign(QWidget& window)
{
    int designWidth = window.width();
    bool restored = false;
    const QList<QWidget*> parts = partsOf(window);
    for (QWidget* widget : parts) {
        const QVariant stored = widget->property(kDesignProperty);
        if (!stored.isValid())
            continue;
        widget->setProperty(kDesignProperty, QVariant());
        if (widget->isWindow() && sizedByLayout(*widget))
            continue; // its layout sizes it anew below
        const QVariantList record = stored.toList();
        const Shape design = Fitter::toShape(record, 0);
        const Shape fitted = Fitter::toShape(record, 3);
        Shape now = shapeOf(*widget);
        const bool placed = widget->isWindow() || placedByPosition(*widget);
        if (widget->isWindow()) {
            now.geometry.moveTopLeft(fitted.geometry.topLeft());
        } else if (!placed) {
            now.geometry = fitted.geometry; // the layout places it
        }
        if (now != fitted)
            continue; // changed since: what it is now is its design
        widget->setMinimumSize(design.minimum);
        widget->setMaximumSize(design.maximum);
        if (widget->isWindow()) {
            widget->resize(design.geometry.size());
            designWidth = design.geometry.width();
        } else if (placed) {
            widget->setGeometry(design.geometry);
        }
        restored = true;
    }
    if (restored) {
        for (QWidget* widget : parts) {
            if (QLayout* layout = widget->layout())
                layout->invalidate();
        }
        // A window its layout sizes is not resized here: the fit that follows
        // would resize it again, and each resize of a shown window goes to the
        // window manager, whose answers come back as new layout requests.
        if (sizedByLayout(window))
            designWidth = window.layout()->totalMinimumSize().width();
    }
    return designWidth;
}

// Whether a label's text is shown shortened: plain text on one line, no
// picture and no frame, wider than the room it has.
bool elidable(const QLabel& label)
{
    if (label.wordWrap() || label.text().isEmpty() || !label.pixmap().isNull() || label.frameShape() != QFrame::NoFrame
        || label.text().contains(QLatin1Char('\n')))
        return false;
    if (label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text())))
        return false;
    return true;
}

QRect textRoom(const QLabel& label)
{
    const int margin = label.margin();
    QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    if (label.indent() > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + label.indent());
        else if (align & Qt::AlignRight)
            room.setRight(room.right() - label.indent());
    }
    return room;
}

int textFlags(const QLabel& label)
{
    int flags = int(QStyle::visualAlignment(label.layoutDirection(), label.alignment()));
    if (label.buddy())
        flags |= Qt::TextShowMnemonic;
    return flags | Qt::TextSingleLine;
}

bool elided(const QLabel& label)
{
    return elidable(label)
        && label.fontMetrics().size(textFlags(label), label.text()).width() > textRoom(label).width();
}

// A shortened label shows its whole text as its tip; the tip goes when the
// text fits again. A tip of the window's own stays.
void updateElidedTip(QLabel& label)
{
    const QString ours = label.property(kElidedTipProperty).toString();
    const bool mine = label.toolTip().isEmpty() || (!ours.isEmpty() && label.toolTip() == ours);
    if (!mine)
        return;
    if (elided(label)) {
        if (label.toolTip() != label.text()) {
            label.setToolTip(label.text());
            label.setProperty(kElidedTipProperty, label.text());
        }
    } else if (!ours.isEmpty()) {
        label.setToolTip(QString());
        label.setProperty(kElidedTipProperty, QVariant());
    }
}

void paintElided(QLabel& label)
{
    QPainter painter(&label);
    const QRect room = textRoom(label);
    const QString shown = label.fontMetrics().elidedText(
        label.text(), Qt::ElideMiddle, room.width(), label.buddy() ? Qt::TextShowMnemonic : 0);
    label.style()->drawItemText(
        &painter, room, textFlags(label), label.palette(), label.isEnabled(), shown, label.foregroundRole());
}

// The widths the window's texts need, in the order of its controls.
QList<int> textNeeds(QWidget& window)
{
    QList<int> needs;
    for (QWidget* widget : partsOf(window)) {
        if (widget != &window && !partOfCompositeWidget(*widget))
            needs.push_back(widthForText(*widget));
    }
    return needs;
}

// One pass over the window: every control at least as wide as its text
// (within the limit), the boxes holding them and the window after them.
void fitPass(Fitter& fitter, QWidget& window)
{
    const QList<QWidget*> widgets = partsOf(window);
    for (QWidget* widget : widgets) {
        if (widget == &window)
            continue;
        if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            fitHeaderSections(*header);
            refitWhenSectionsChange(*header);
            continue;
        }
        if (partOfCompositeWidget(*widget))
            continue;
        if (const int need = widthForText(*widget); need > 0)
            fitter.growText(*widget, need);
        if (auto* label = qobject_cast<QLabel*>(widget))
            growLabelHeight(*label);
    }
    for (QWidget* widget : widgets) {
        if (widget != &window && widget->layout() && !partOfCompositeWidget(*widget))
            fitter.growToLayout(*widget);
    }
    fitter.growToLayout(window);
    fitter.keepRecords();
}

// A window placed so that its frame lies on its screen, as far as it fits.
void keepOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen || !window.isVisible())
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    QPoint place = window.pos();
    if (frame.right() > area.right())
        place.rx() -= frame.right() - area.right();
    if (frame.bottom() > area.bottom())
        place.ry() -= frame.bottom() - area.bottom();
    place.setX(std::max(place.x(), area.left()));
    place.setY(std::max(place.y(), area.top()));
    if (place != window.pos())
        window.move(place);
}

// Fits the window; with `fresh` it first returns to its design. When its
// texts would make it wider than its screen, each text control grows by no
// more than the most that keeps the window on the screen, and labels show
// their texts shortened, whole as their tips.
void fitWindow(QWidget& window, bool fresh)
{
    // A message box sizes itself and wraps its text; a label it is told to
    // keep wide makes it wrap anywhere, mid-word, and cut the text.
    if (qobject_cast<QMessageBox*>(&window))
        return;
    if (fresh)
        restoreDesign(window);
    // A refit keeps the limit of the fit before, so that it changes nothing
    // when nothing changed.
    const QVariant kept = window.property(kExtraProperty);
    int extra = fresh || !kept.isValid() ? kNoLimit : kept.toInt();
    {
        Fitter fitter(window, extra);
        fitPass(fitter, window);
        if (fitter.wantedWidth() > fitter.cap()) {
            const int designWidth = restoreDesign(window);
            const int cap = widthCap(window, designWidth);
            int lowest = 0;
            int highest = 0;
            for (QWidget* widget : partsOf(window)) {
                if (widget != &window && !partOfCompositeWidget(*widget))
                    highest = std::max(highest, widthForText(*widget) - widget->width());
            }
            // The largest growth whose window still fits.
            while (lowest < highest) {
                const int middle = lowest + (highest - lowest + 1) / 2;
                Fitter trial(window, middle);
                fitPass(trial, window);
                const int wanted = trial.wantedWidth();
                restoreDesign(window);
                if (wanted <= cap)
                    lowest = middle;
                else
                    highest = middle - 1;
            }
            Fitter capped(window, lowest);
            fitPass(capped, window);
            extra = lowest;
        }
    }
    window.setProperty(kExtraProperty, extra);
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->window() == &window)
            updateElidedTip(*label);
    }
    window.setProperty(kNeedsProperty, QVariant::fromValue(textNeeds(window)));
    keepOnScreen(window);
}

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
        if (type == QEvent::Paint) {
            // A label too narrow for its text shows it shortened.
            auto* label = qobject_cast<QLabel*>(watched);
            if (!label || !elided(*label))
                return false;
            updateElidedTip(*label);
            paintElided(*label);
            return true;
        }
        if ((type != QEvent::Show && type != QEvent::LayoutRequest) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* window = widget->window();
        if (type == QEvent::Show && widget == window && !window->property(kFittedProperty).toBool()) {
            window->setProperty(kFittedProperty, true);
            const QSize before = window->size();
            fitWindow(*window, true);
            recentre(*window, before);
        } else if (type == QEvent::LayoutRequest && widget->isVisible() && window->property(kFittedProperty).toBool()) {
            // Texts that became shorter let the window return towards its
            // design; otherwise controls the window placed anew only grow.
            const QList<int> before = window->property(kNeedsProperty).value<QList<int>>();
            const QList<int> now = textNeeds(*window);
            bool shorter = before.size() != now.size();
            for (qsizetype i = 0; !shorter && i < now.size(); ++i)
                shorter = now[i] < before[i];
            fitWindow(*window, shorter);
        }
        return false;
    }

private:
    // A window that grew before it first showed keeps its middle where it was,
    // on its screen.
    static void recentre(QWidget& window, const QSize& before)
    {
        const QSize growth = window.size() - before;
        if (growth.width() <= 0 && growth.height() <= 0)
            return;
        QPoint place = window.pos() - QPoint(std::max(growth.width(), 0) / 2, std::max(growth.height(), 0) / 2);
        window.move(place);
        keepOnScreen(window);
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

namespace {

// Set on a list whose columns fitColumnsToContents sizes.
constexpr const char* kColumnsFittedProperty = "tallyrinColumnsFitted";

} // namespace

void fitHeaderSections(QHeaderView& header)
{
    if (header.orientation() != Qt::Horizontal || header.isHidden())
        return;
    // The column fit sizes those sections, headings included: it may have
    // shortened a heading so that the texts fit.
    if (const QWidget* view = header.parentWidget(); view && view->property(kColumnsFittedProperty).toBool())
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

void fitColumnsToRows(QTableView& view, const std::vector<int>& columns, int first, int last,
    const std::function<qsizetype(int row, int column)>& textLength)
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
            const qsizetype length = textLength
                ? textLength(row, column)
                : model->data(model->index(row, column), Qt::DisplayRole).toString().size();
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

namespace {

// Fits a list's columns again when its width changes.
class ColumnRefit : public QObject {
public:
    explicit ColumnRefit(QTreeView& view)
        : QObject(&view)
        , m_view(view)
    {
        view.viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            const int width = m_view.viewport()->width();
            if (width != m_width) {
                m_width = width;
                fitColumnsToContents(m_view);
            }
        }
        return false;
    }

private:
    QTreeView& m_view;
    int m_width = -1;
};

} // namespace

void fitColumnsToContents(QTreeView& view)
{
    if (!view.property(kColumnsFittedProperty).toBool()) {
        view.setProperty(kColumnsFittedProperty, true);
        new ColumnRefit(view);
    }
    QHeaderView* header = view.header();
    const auto count = static_cast<std::size_t>(header->count());
    std::vector<int> needs(count, 0);
    std::vector<int> headings(count, 0);
    int total = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const auto at = static_cast<std::size_t>(column);
        headings[at] = header->isHidden() ? 0 : header->sectionSizeHint(column);
        needs[at] = static_cast<const QAbstractItemView&>(view).sizeHintForColumn(column);
        total += std::max(needs[at], headings[at]);
    }
    // Where the texts and headings together are wider than the list, a
    // heading wider than its column's texts gives way first: it is shown
    // shortened, whole as its tip.
    const int room = view.viewport()->width();
    const bool headingsGiveWay = total > room;
    std::vector<int> shown;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const auto at = static_cast<std::size_t>(column);
        const bool shortened = headingsGiveWay && headings[at] > needs[at];
        needs[at] = shortened ? std::max(needs[at], header->minimumSectionSize()) : std::max(needs[at], headings[at]);
        shown.push_back(needs[at]);
    }
    // The widest columns give way to the same width until all fit.
    int limit = INT_MAX;
    std::sort(shown.begin(), shown.end());
    int narrower = 0; // the width of the columns below the limit
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int left = static_cast<int>(shown.size() - i);
        if (narrower + shown[i] * left > room) {
            limit = std::max((room - narrower) / left, 0);
            break;
        }
        narrower += shown[i];
    }
    auto* tree = qobject_cast<QTreeWidget*>(&view);
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const auto at = static_cast<std::size_t>(column);
        const int width = std::min(needs[at], limit);
        header->resizeSection(column, width);
        if (tree && tree->headerItem())
            tree->headerItem()->setToolTip(column, width < headings[at] ? tree->headerItem()->text(column) : QString());
    }
}

void fitControlsToText(QWidget& window)
{
    fitWindow(window, true);
}

bool textShortened(const QLabel& label)
{
    return elided(label);
}

QObject* fitWindowsToText(QCoreApplication& application)
{
    auto* watcher = new TextFitWatcher(&application);
    application.installEventFilter(watcher);
    return watcher;
}

} // namespace tallyrin
