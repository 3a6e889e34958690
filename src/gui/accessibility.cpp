#include "accessibility.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEventLoop>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <QWindow>
#include <utility>
#include <vector>

namespace {

const char* const kListName = "vornListName";
const char* const kListCount = "vornListCount";
const char* const kFieldName = "vornFieldName";
const char* const kFieldUntouched = "vornFieldUntouched";
const char* const kProgressText = "vornProgressText";

// The accessible children of a widget (a board's squares, a preview's lines), kept beside it as
// a child object.
class ChildHolder : public QObject {
public:
    ChildHolder(QWidget* owner, ChildSource source) : QObject(owner), source(std::move(source)) {
        setObjectName(QStringLiteral("vornChildren"));
        ids.assign(static_cast<size_t>(this->source.count), 0);
        spoken.resize(static_cast<size_t>(this->source.count));
    }
    ~ChildHolder() override {
        for (QAccessible::Id id : ids)
            if (id) QAccessible::deleteAccessibleInterface(id);
    }
    ChildSource source;
    std::vector<QAccessible::Id> ids;  // the interface of each square, made when first asked for
    std::vector<QString> spoken;  // what a square says once instead of its own text
};

ChildHolder* HolderOf(const QWidget* owner) {
    if (!owner) return nullptr;
    for (QObject* child : owner->children())
        if (child->objectName() == QLatin1String("vornChildren"))
            if (auto* holder = dynamic_cast<ChildHolder*>(child)) return holder;
    return nullptr;
}

class ChildInterface : public QAccessibleInterface {
public:
    ChildInterface(QWidget* owner, int index) : owner_(owner), index_(index) {}
    bool isValid() const override { return owner_ && HolderOf(owner_); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        ChildHolder* holder = HolderOf(owner_);
        if (!holder || t != QAccessible::Name) return {};
        const QString& once = holder->spoken[static_cast<size_t>(index_)];
        return once.isEmpty() ? holder->source.text(index_) : once;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        ChildHolder* holder = HolderOf(owner_);
        if (!holder) return {};
        const QRect r = holder->source.rect(index_);
        return QRect(owner_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        s.selectable = true;
        ChildHolder* holder = HolderOf(owner_);
        if (owner_ && holder && holder->source.focused() == index_) {
            s.selected = true;
            s.focused = owner_->hasFocus();
        }
        if (!owner_ || !owner_->isVisible()) s.invisible = true;
        return s;
    }

private:
    QPointer<QWidget> owner_;
    int index_;
};

class ChildListInterface : public QAccessibleWidget {
public:
    explicit ChildListInterface(QWidget* owner) : QAccessibleWidget(owner, QAccessible::List) {}
    int childCount() const override {
        ChildHolder* holder = HolderOf(widget());
        return holder ? holder->source.count : 0;
    }
    QAccessibleInterface* child(int index) const override {
        ChildHolder* holder = HolderOf(widget());
        if (!holder || index < 0 || index >= holder->source.count) return nullptr;
        QAccessible::Id& id = holder->ids[static_cast<size_t>(index)];
        if (!id) id = QAccessible::registerAccessibleInterface(new ChildInterface(widget(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        ChildHolder* holder = HolderOf(widget());
        if (!holder) return -1;
        for (size_t i = 0; i < holder->ids.size(); ++i)
            if (holder->ids[i] && QAccessible::accessibleInterface(holder->ids[i]) == child) return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        ChildHolder* holder = HolderOf(widget());
        if (!holder) return nullptr;
        const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < holder->source.count; ++i)
            if (holder->source.rect(i).contains(at)) return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        ChildHolder* holder = HolderOf(widget());
        if (!holder || !widget()->hasFocus()) return nullptr;
        return child(holder->source.focused());
    }
};

// A drop-down list named by its caption, read as a spin box whose value is the item chosen: a
// screen reader reads the new item at each change (Qt's own combo box is named by its value on
// Linux, and its change is read as the edit part's selection).
class ListInterface : public QAccessibleWidget, public QAccessibleValueInterface, public QAccessibleTextInterface {
public:
    explicit ListInterface(QComboBox* list) : QAccessibleWidget(list, QAccessible::SpinBox) {}
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
    // The item as it is read: its spoken form where it has one (Qt::AccessibleTextRole).
    QString spoken() const {
        const QVariant said = list()->currentData(Qt::AccessibleTextRole);
        return said.isValid() ? said.toString() : list()->currentText();
    }
    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: return list()->property(kListName).toString();
            case QAccessible::Value: return spoken();
            default: return QAccessibleWidget::text(t);
        }
    }
    // The edit part is read through the list itself.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // Value: the index of the item (a count's number). Orca 43 keeps one last value for all
    // controls and does not read a change to the value it read last on another control (a
    // second hand set to 1): on Linux a small fraction of the list's own makes each list's
    // values its own; what is read is the text.
    QVariant currentValue() const override {
#ifdef Q_OS_LINUX
        return list()->currentIndex() +
               static_cast<double>(QAccessible::uniqueId(const_cast<ListInterface*>(this)) % 1000 + 1) / 1e6;
#else
        return list()->currentIndex();
#endif
    }
    void setCurrentValue(const QVariant& value) override { list()->setCurrentIndex(value.toInt()); }
    QVariant maximumValue() const override { return list()->count() - 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
    // Text: the item's text, read-only.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return spoken().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(spoken().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
};

// An edit field whose untouched text of the design is read as "未選択".
class FieldInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit FieldInterface(QLineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText) {}
    QLineEdit* field() const { return static_cast<QLineEdit*>(widget()); }
    QString shown() const {
        const QString text = field()->text();
        return text == field()->property(kFieldUntouched).toString() ? QStringLiteral("未選択") : text;
    }
    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: return field()->property(kFieldName).toString();
            case QAccessible::Value: return shown();
            default: return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = field()->isReadOnly();
        s.editable = !field()->isReadOnly();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return std::min(field()->cursorPosition(), characterCount()); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
};

// A progress bar whose value is read as a text of its own (what is being sent), with the bar's
// numbers (Qt reads the bar's percentage).
class ProgressInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressInterface(QProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
    QProgressBar* bar() const { return static_cast<QProgressBar*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return bar()->property(kProgressText).toString();
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant&) override {}  // shown, not set
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }
};

class AnnouncerInterface : public QAccessibleWidget {
public:
    explicit AnnouncerInterface(Announcer* announcer) : QAccessibleWidget(announcer, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<Announcer*>(widget())->lastText();
        return {};
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className())) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* announcer = qobject_cast<Announcer*>(object)) return new AnnouncerInterface(announcer);
    if (auto* list = qobject_cast<QComboBox*>(object); list && list->property(kListName).isValid())
        return new ListInterface(list);
    if (auto* bar = qobject_cast<QProgressBar*>(object); bar && bar->property(kProgressText).isValid())
        return new ProgressInterface(bar);
    if (HolderOf(widget)) return new ChildListInterface(widget);
    if (auto* field = qobject_cast<QLineEdit*>(object); field && field->property(kFieldName).isValid())
        return new FieldInterface(field);
    // The edit part of such a list: its text is the list's value, read there; its own
    // selection, cleared at each change, would be read as "text unselected".
    if (auto* edit = qobject_cast<QLineEdit*>(object); edit && edit->parent() && edit->parent()->property(kListName).isValid())
        return new QAccessibleWidget(edit, QAccessible::EditableText, edit->parent()->property(kListName).toString());
    return nullptr;
}

// ↑ and ↓ on a closed count list: one more and one less, as on a spin box.
class CountKeys : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* list = static_cast<QComboBox*>(watched);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        const int step = key->key() == Qt::Key_Up ? 1 : key->key() == Qt::Key_Down ? -1 : 0;
        if (!step) return false;
        list->setCurrentIndex(std::clamp(list->currentIndex() + step, 0, list->count() - 1));
        return true;
    }
};

class EnterFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled()) return false;
        button->animateClick();
        return true;
    }
};

}  // namespace

QString NameWithAltLetter(const QString& name, const QString& caption) {
    QString letter;
    for (qsizetype i = 0; i + 1 < caption.size() && letter.isEmpty(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] != u'&') letter = caption[i + 1].toUpper();
        ++i;  // "&&" is an ampersand
    }
    const QString said = QStringLiteral("(%1)").arg(letter);
    if (name.isEmpty() || letter.isEmpty() || name.contains(said, Qt::CaseInsensitive)) return name;
    return name + said;
}

void KeyboardButtons(QWidget* window) {
    auto* filter = new EnterFilter(window);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        button->installEventFilter(filter);
        button->setAccessibleName(NameWithAltLetter(button->accessibleName(), button->text()));
    }
}

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

namespace {
AccessibleEventObserver g_observer = nullptr;

// Drops the interface Qt may have made for `object` already (setting an object's name makes
// one): the next query makes it anew, through the factory above.
void Renew(QObject* object) {
    if (!object) return;
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}
}  // namespace

AccessibleEventObserver ObserveAccessibleEvents(AccessibleEventObserver observer) { return std::exchange(g_observer, observer); }

void RaiseAccessibleEvent(QAccessibleEvent& event) {
    if (g_observer) g_observer(&event);
    QAccessible::updateAccessibility(&event);
}

void SetChildSource(QWidget* widget, ChildSource source) {
    InstallAccessibleInterfaces();
    delete HolderOf(widget);
    new ChildHolder(widget, std::move(source));
    Renew(widget);
}

void FocusChild(QWidget* widget, int index, const QString& spoken) {
    ChildHolder* holder = HolderOf(widget);
    if (!holder || index < 0 || index >= holder->source.count) return;
    holder->spoken.assign(holder->spoken.size(), QString());
    holder->spoken[static_cast<size_t>(index)] = spoken;
    if (!QAccessible::isActive() && !g_observer) return;
    // A new interface: a screen reader reads an object that had the focus already only once.
    QAccessible::Id& id = holder->ids[static_cast<size_t>(index)];
    if (id) QAccessible::deleteAccessibleInterface(id);
    id = 0;
    QAccessibleEvent event(widget, QAccessible::Focus);
    event.setChild(index);
    RaiseAccessibleEvent(event);
}

namespace {
// A board's squares as children: child i is the square of column i % 9 (from file 9) and row
// i / 9 (from rank 一).
vorn::Square SquareOfChild(int index) { return vorn::Square::FromColumnRow(index % 9, index / 9); }
int ChildOfSquare(vorn::Square square) { return square.row() * 9 + square.column(); }
}  // namespace

void SetSquareSource(QWidget* widget, SquareSource source) {
    SetChildSource(widget, {81, [text = std::move(source.text)](int i) { return text(SquareOfChild(i)); },
                            [rect = std::move(source.rect)](int i) { return rect(SquareOfChild(i)); },
                            [focused = std::move(source.focused)] { return ChildOfSquare(focused()); }});
}

void FocusSquare(QWidget* widget, vorn::Square square, const QString& spoken) {
    if (square.IsValid()) FocusChild(widget, ChildOfSquare(square), spoken);
}

void NameList(QComboBox* list, const QString& name, bool asCount) {
    InstallAccessibleInterfaces();
    list->setAccessibleName(name);
    list->setProperty(kListName, name);
    list->setProperty(kListCount, asCount);
    if (asCount) list->installEventFilter(new CountKeys(list));
    Renew(list);
    Renew(list->lineEdit());
}

namespace {
// A line edit Tabbed into selects its text as the focus comes, before Qt tells of the focus:
// Orca takes the caret's move for the focus, unread, and the focus then for nothing new (the
// first Tab into each field was silent). The field takes the focus as given otherwise, and its
// text is selected once the focus has been told.
class SelectAfterFocus : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason) return false;
        auto* field = static_cast<QWidget*>(watched);
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(field, &plain);
        QTimer::singleShot(0, field, [field] {
            if (!field->hasFocus()) return;
            if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
            if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) spin->selectAll();
        });
        return true;
    }
};
}  // namespace

void ReadOnFirstTab(QLineEdit* field) { field->installEventFilter(new SelectAfterFocus(field)); }
void ReadOnFirstTab(QAbstractSpinBox* field) { field->installEventFilter(new SelectAfterFocus(field)); }

void NameField(QLineEdit* field, const QString& name, const QString& untouched) {
    InstallAccessibleInterfaces();
    field->setAccessibleName(name);
    field->setProperty(kFieldName, name);
    field->setProperty(kFieldUntouched, untouched);
    ReadOnFirstTab(field);
    Renew(field);
}

void SetProgressText(QProgressBar* bar, const QString& text) {
    InstallAccessibleInterfaces();
    const QVariant before = bar->property(kProgressText);
    if (before.isValid() && before.toString() == text) return;
    bar->setProperty(kProgressText, text);
    if (!before.isValid()) Renew(bar);
    QAccessibleValueChangeEvent event(bar, bar->value());
    RaiseAccessibleEvent(event);
}

void AwaitActiveWindow(QWidget* window) {
    QPointer<QWidget> target = window;
    auto settled = [&] { return !target || !target->isVisible() || QApplication::activeWindow() == target; };
    if (settled()) return;
    target->activateWindow();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (settled()) loop.quit();
    });
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    poll.start(10);
    loop.exec();
}

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
    InstallAccessibleInterfaces();
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 1, 1);
    hide();
}

void Announcer::Say(const QString& text) {
    text_ = text;
    if (!QAccessible::isActive()) return;
    // Hidden and shown again: the notification appears anew, and screen readers read it.
    hide();
    show();
}
