/*
 * Keeps a graph of streams and a list of listeners, both as plain pointers without duplicates.
 * `AddChild` records a link on both sides, but `RemoveChild` erases the parent's side alone. That
 * is enough for `Release`, which clears its own list of parents afterwards.
 */
#include "parsers/base/stream.h"

#include <algorithm>

namespace trovix::SPL {
namespace {

template <class Item>
bool append_unless_present(std::vector<Item*>& list, Item* item) {
    if (std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

}  // namespace

void BaseRelation::Release() {
    while (!children_.empty()) {
        // Taken off the list before its own release, so the loop shrinks by itself and the child's
        // call back to `RemoveChild` finds nothing to erase.
        BaseRelation* child = children_.back();
        children_.pop_back();
        child->Release();
    }
    for (BaseRelation* parent : parents_) parent->RemoveChild(this);
    parents_.clear();
}

void BaseRelation::AddChild(BaseRelation* child) {
    if (append_unless_present(children_, child)) child->AddParent(this);
}

void BaseRelation::RemoveChild(BaseRelation* child) { std::erase(children_, child); }

void BaseRelation::AddParent(BaseRelation* parent) { append_unless_present(parents_, parent); }

void StreamStateHelper::AddListener(BaseNotify* listener) { append_unless_present(listeners_, listener); }

void StreamStateHelper::RemoveListener(BaseNotify* listener) { std::erase(listeners_, listener); }

void StreamStateHelper::NotifyListeners(const BaseEvent* event) {
    // Set before the loop, because `Notify` passes the source alone and a listener fetches the
    // event from it.
    current_event_ = event;
    // By index, because a listener may change the list.
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->Notify(this);
}

}  // namespace trovix::SPL
