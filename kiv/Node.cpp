/*
 * Keeps the links of a tree of named nodes and resolves slash-separated paths through it. A link
 * has two ends: the constructor, removeChild and the destructor update both, while addChild and
 * setParent change just one, so a caller using those must see to the other end. getChild, hasChild
 * and getChildren rest on collectChildren, so an override of it affects all three.
 */
#include "kiv/Node.h"

#include <algorithm>

namespace kiv {

Node::Node(INode* parent)
{
    if (parent) {
        parent->addChild(this);
        m_parent = parent;
    }
}

Node::~Node()
{
    // The parent holds a plain pointer, so it must drop this node before the node is gone.
    if (m_parent)
        m_parent->removeChild(this);
    // A copy, because removeChild erases from m_children while the loop runs. The children stay
    // alive and are left without a parent.
    std::vector<INode*> children;
    collectChildren(children, std::string(), false);
    for (INode* child : children)
        removeChild(child);
}

INode* Node::getParent()
{
    return m_parent;
}

void Node::setParent(INode* parent)
{
    m_parent = parent;
}

std::string Node::getName()
{
    return m_name;
}

void Node::setName(std::string name)
{
    m_name = std::move(name);
}

void Node::addChild(INode* child)
{
    m_children.push_back(child);
}

bool Node::removeChild(INode* child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return false;
    if (child)
        child->setParent(nullptr);
    m_children.erase(it);
    return true;
}

bool Node::removeChildByName(std::string name)
{
    // Null entries are skipped; among children of the same name the one added first goes.
    const auto it = std::find_if(
        m_children.begin(), m_children.end(), [&](INode* child) { return child && child->getName() == name; });
    if (it == m_children.end())
        return false;
    return removeChild(*it);
}

void Node::collectChildren(std::vector<INode*>& out, std::string name, bool)
{
    if (name.empty()) {
        out = m_children;
        return;
    }
    for (INode* child : m_children) {
        if (child && child->getName() == name)
            out.push_back(child);
    }
}

bool Node::hasChild(std::string name)
{
    return getChild(std::move(name)) != nullptr;
}

INode* Node::getChild(std::string name)
{
    std::vector<INode*> found;
    collectChildren(found, std::move(name), false);
    return found.empty() ? nullptr : found.front();
}

std::vector<INode*> Node::getChildren(std::string name)
{
    std::vector<INode*> found;
    collectChildren(found, std::move(name), false);
    return found;
}

bool Node::detachChildren()
{
    const std::vector<INode*> children = m_children;
    for (INode* child : children)
        removeChild(child);
    return true;
}

INode::IAttribute* Node::getAttribute(std::string)
{
    return nullptr;
}

bool Node::hasAttribute(std::string)
{
    return false;
}

namespace {

// One step of a path walk; ".." from a root and a missing child give null.
INode* step(INode* current, const std::string& part)
{
    if (part == ".")
        return current;
    if (part == "..")
        return current->getParent();
    return current->getChild(part);
}

} // namespace

INode* resolveNodePath(INode** start, const std::string& path)
{
    INode* current = start ? *start : nullptr;
    if (!current)
        return nullptr;
    std::string part;
    for (const char c : path) {
        if (c != '/') {
            part.push_back(c);
            continue;
        }
        // Empty parts are skipped, so "/a//b/" walks like "a/b". A leading slash therefore still
        // starts at *start, not at the top of the tree.
        if (!part.empty()) {
            current = step(current, part);
            if (!current)
                return nullptr;
            part.clear();
        }
    }
    if (part.empty())
        return current;
    return step(current, part);
}

INode::IAttribute* resolveAttributePath(INode** start, const std::string& path)
{
    // "a/b/gain" asks the node at "a/b" for "gain"; "/gain" leaves an empty node path, which
    // resolves to the start node itself.
    const std::size_t slash = path.rfind('/');
    INode* node = nullptr;
    std::string name;
    if (slash == std::string::npos) {
        node = start ? *start : nullptr;
        name = path;
    } else {
        node = resolveNodePath(start, path.substr(0, slash));
        name = path.substr(slash + 1);
    }
    return node ? node->getAttribute(name) : nullptr;
}

void getNodePath(INode** root, std::string& out, INode* node)
{
    out.clear();
    INode* const top = root ? *root : nullptr;
    // Climbs towards the root, putting each name in front: for b below a below the root, out grows
    // from "b/" to "a/b/", which resolveNodePath accepts with its trailing slash. The root's own
    // name is left out, but with a null root the climb also takes in the topmost node's name.
    while (node && node != top) {
        out = node->getName() + "/" + out;
        node = node->getParent();
    }
}

} // namespace kiv
