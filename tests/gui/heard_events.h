// What the window's own code tells screen readers, as a test sees it.
#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <vector>

#include "accessibility.h"

namespace {

// What the window's own code tells screen readers while it lives: each event's kind, object
// and the name of what it concerns (a child's, for an event about a child). Offscreen, with no
// screen reader on, Qt hands an update handler nothing: the window's observer sees them.
class HeardEvents {
public:
    struct Heard {
        QAccessible::Event type;
        QObject* object;
        QString name;
    };
    HeardEvents() {
        events().clear();
        previous_ = ObserveAccessibleEvents(&Take);
    }
    ~HeardEvents() { ObserveAccessibleEvents(previous_); }
    static std::vector<Heard>& events() {
        static std::vector<Heard> all;
        return all;
    }
    // The names of the events of `type` on `object`, in their order.
    static QStringList Names(QAccessible::Event type, const QObject* object) {
        QStringList names;
        for (const Heard& e : events())
            if (e.type == type && e.object == object) names << e.name;
        return names;
    }

private:
    static void Take(QAccessibleEvent* event) {
        QAccessibleInterface* iface = event->accessibleInterface();
        events().push_back({event->type(), event->object(), iface ? iface->text(QAccessible::Name) : QString()});
    }
    AccessibleEventObserver previous_ = nullptr;
};

}  // namespace
