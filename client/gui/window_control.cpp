#include "client/gui/window_control.h"

#include <cstdlib>

namespace OrvikOnline {

std::string randomControlId()
{
    std::string id;
    for (size_t i = 0; i < AbstractGuiWindowControl::kRandomIdLength; ++i)
        id += AbstractGuiWindowControl::kIdAlphabet[static_cast<size_t>(std::rand()) %
                                                    AbstractGuiWindowControl::kIdAlphabet.size()];
    return id;
}

AbstractGuiWindowControl::AbstractGuiWindowControl(AbstractGuiWindowControl *parent, std::string id)
    : m_id(id.empty() ? randomControlId() : std::move(id)), m_parent(parent)
{
}

AbstractGuiWindowControl::~AbstractGuiWindowControl() = default;

void AbstractGuiWindowControl::updateChildren()
{
    // By index: a child's drawing may add children to this control (a
    // conversation opened from the player list), which go to the end of
    // the list and are drawn in this same pass.
    for (size_t i = 0; i < m_children.size();) {
        AbstractGuiWindowControl &child = *m_children[i];
        if (!child.m_open) {
            ++i;
            continue;
        }
        child.draw();
        child.updateChildren();
        if (child.m_destroy)
            m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

AbstractGuiWindowControl *AbstractGuiWindowControl::rootControl()
{
    AbstractGuiWindowControl *control = this;
    while (control->m_parent)
        control = control->m_parent;
    return control;
}

AbstractGuiWindowControl *AbstractGuiWindowControl::findChild(std::string_view id) const
{
    for (const auto &child : m_children)
        if (child->m_id == id)
            return child.get();
    return nullptr;
}

}  // namespace OrvikOnline
