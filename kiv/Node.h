#pragma once

#include "kiv/Component.h"

#include <string>
#include <vector>

namespace kiv {

// A named node of the object tree. The tree holds plain pointers: a node never
// deletes its children or its parent.
class INode : public IObject {
public:
    // A named thing a node answers; askers tell kinds apart by dynamic cast.
    class IAttribute : public IObject { };

    virtual INode* getParent() = 0;
    virtual void setParent(INode* parent) = 0;
    virtual std::string getName() = 0;
    virtual void setName(std::string name) = 0;
    virtual void addChild(INode* child) = 0;
    virtual bool removeChildByName(std::string name) = 0;
    virtual bool removeChild(INode* child) = 0;
    virtual bool hasChild(std::string name) = 0;
    virtual INode* getChild(std::string name) = 0;
    virtual std::vector<INode*> getChildren(std::string name) = 0;
    virtual IAttribute* getAttribute(std::string name) = 0;
    virtual bool hasAttribute(std::string name) = 0;
};

class Node : public INode {
public:
    explicit Node(INode* parent = nullptr);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() override;

    INode* getParent() override;
    void setParent(INode* parent) override;
    std::string getName() override;
    void setName(std::string name) override;
    void addChild(INode* child) override;
    bool removeChildByName(std::string name) override;
    bool removeChild(INode* child) override;
    bool hasChild(std::string name) override;
    INode* getChild(std::string name) override;
    std::vector<INode*> getChildren(std::string name) override;
    IAttribute* getAttribute(std::string name) override;
    bool hasAttribute(std::string name) override;

    // An empty name replaces out with all children; otherwise the children of
    // that name are appended. The flag has no effect.
    virtual void collectChildren(std::vector<INode*>& out, std::string name, bool flag);
    virtual bool detachChildren();

private:
    std::vector<INode*> m_children;
    INode* m_parent = nullptr;
    std::string m_name;
};

INode* resolveNodePath(INode** start, const std::string& path);
INode::IAttribute* resolveAttributePath(INode** start, const std::string& path);
void getNodePath(INode** root, std::string& out, INode* node);

} // namespace kiv
