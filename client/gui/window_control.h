// The base of the client's own GUI windows: a tree of controls drawn once
// per frame with the immediate-mode GUI library. The application object is
// the root (no parent); every other window is a child of some control.
//
// Invariants:
// - A control owns its children, in the order they were added; a child's
//   parent is the control that holds it. Children are added only through
//   addChild, which makes them with their parent given.
// - A control and its children are drawn only while its open flag is set.
// - A child marked for destruction goes after its next drawing: it is
//   drawn once more (when open), then removed and deleted by its parent's
//   updateChildren. A closed child marked so stays until it is opened.
// - An id given empty becomes kRandomIdLength characters of kIdAlphabet
//   drawn with rand(); any other id is kept as given.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OrvikOnline {

class AbstractGuiWindowControl {
public:
    static constexpr std::string_view kIdAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static constexpr size_t kRandomIdLength = 5;

    // Open and not marked for destruction. A control with a parent is made
    // by the parent's addChild.
    AbstractGuiWindowControl(AbstractGuiWindowControl *parent, std::string id);
    virtual ~AbstractGuiWindowControl();
    AbstractGuiWindowControl(const AbstractGuiWindowControl &) = delete;
    AbstractGuiWindowControl &operator=(const AbstractGuiWindowControl &) = delete;

    // The control's own drawing, once per frame while it is open.
    virtual void draw() = 0;

    // Each child in order: skipped while closed; otherwise drawn, then its
    // own children updated; then deleted when it is marked for destruction.
    void updateChildren();

    // Makes a child of type T (constructed with this control as parent and
    // the arguments after it), appends it to the children and returns it.
    template <class T, class... Args>
    T &addChild(Args &&...args)
    {
        auto child = std::make_unique<T>(this, std::forward<Args>(args)...);
        T &made = *child;
        m_children.push_back(std::move(child));
        return made;
    }

    const std::string &controlId() const { return m_id; }
    bool isOpen() const { return m_open; }
    void setOpen(bool open) { m_open = open; }
    bool destroyRequested() const { return m_destroy; }
    // The parent deletes this control after its next drawing.
    void requestDestroy() { m_destroy = true; }

    AbstractGuiWindowControl *parentControl() const { return m_parent; }
    // The top of the tree (this control when it has no parent).
    AbstractGuiWindowControl *rootControl();
    const std::vector<std::unique_ptr<AbstractGuiWindowControl>> &children() const { return m_children; }
    // The first child whose id is exactly `id`; null when none.
    AbstractGuiWindowControl *findChild(std::string_view id) const;

protected:
    // Deletes every child at once (an owner whose children use its other
    // members destroys them first).
    void destroyChildren() { m_children.clear(); }

private:
    std::string m_id;
    bool m_open = true;
    bool m_destroy = false;
    AbstractGuiWindowControl *m_parent;
    std::vector<std::unique_ptr<AbstractGuiWindowControl>> m_children;
};

// kRandomIdLength characters, each rand() % 62 as an index into kIdAlphabet.
std::string randomControlId();

}  // namespace OrvikOnline
