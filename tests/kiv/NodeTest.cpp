/*
 * Checks how a tree of nodes is linked, searched and taken apart. The fixture builds a chain of
 * three nodes, root to controller to page, by handing each constructor its parent. The tests
 * resolve slash-separated paths against that chain or turn nodes back into such paths; an
 * attribute path leads to a node, which is then asked for the last name. The remaining tests cover
 * how the link is dropped when a parent or a child goes away first.
 */
#include "kiv/Node.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class NamedAttribute : public kiv::INode::IAttribute {
public:
    explicit NamedAttribute(std::string n)
        : name(std::move(n))
    { }
    std::string name;
};

// A node that answers one attribute by name, like a controller answers its actions.
class ActionNode : public kiv::Node {
public:
    explicit ActionNode(kiv::INode* parent)
        : kiv::Node(parent)
    { }
    IAttribute* getAttribute(std::string name) override
    {
        // Logs the name before answering, so that a test can tell a lookup that failed on the way
        // from one that reached this node and got null.
        asked.push_back(name);
        return name == "SavePatch" ? &savePatch : nullptr;
    }
    NamedAttribute savePatch{"SavePatch"};
    std::vector<std::string> asked;
};

class Tree : public ::testing::Test {
protected:
    Tree()
    {
        root.setName("Ormel2");
        controller.setName("OrmelController");
        page.setName("Page");
    }

    kiv::INode* resolve(const std::string& path, kiv::INode* from = nullptr)
    {
        kiv::INode* start = from ? from : &root;
        return kiv::resolveNodePath(&start, path);
    }

    // Order matters: each node takes the address of the one above it, and destruction in reverse
    // lets a child leave while its parent still exists.
    kiv::Node root{nullptr};
    ActionNode controller{&root};
    kiv::Node page{&controller};
};

TEST_F(Tree, ConstructionWithAParentLinksBothWays)
{
    EXPECT_EQ(controller.getParent(), &root);
    EXPECT_EQ(root.getChild("OrmelController"), &controller);
    EXPECT_TRUE(root.hasChild("OrmelController"));
    EXPECT_FALSE(root.hasChild("ormelcontroller"));
}

TEST_F(Tree, PathCases)
{
    // Empty and dot segments are skipped, so slashes at the front, doubled or at the end change
    // nothing. Climbing above the root gives null, and a later segment does not bring the walk
    // back. A name that merely begins with a dot is an ordinary name, here one that no child has.
    struct Case {
        const char* path;
        kiv::INode* from;
        kiv::INode* expected;
    } cases[] = {
        {"", &root, &root},
        {".", &root, &root},
        {"./././", &root, &root},
        {"//", &root, &root},
        {"OrmelController", &root, &controller},
        {"OrmelController/", &root, &controller},
        {"/OrmelController//Page", &root, &page},
        {"./OrmelController/Page/..", &root, &controller},
        {"..", &root, nullptr},
        {"../OrmelController", &root, nullptr},
        {"../..", &page, &root},
        {"../../OrmelController/Page", &page, &page},
        {"Missing/Page", &root, nullptr},
        {".hidden", &root, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve(c.path, c.from), c.expected) << "path \"" << c.path << '"';
}

TEST_F(Tree, NullStartAnswersNull)
{
    kiv::INode* none = nullptr;
    EXPECT_EQ(kiv::resolveNodePath(&none, "."), nullptr);
    EXPECT_EQ(kiv::resolveNodePath(nullptr, "."), nullptr);
    EXPECT_EQ(kiv::resolveAttributePath(&none, "SavePatch"), nullptr);
}

TEST_F(Tree, AttributePaths)
{
    kiv::INode* start = &root;
    EXPECT_EQ(kiv::resolveAttributePath(&start, "./OrmelController/SavePatch"), &controller.savePatch);
    EXPECT_EQ(kiv::resolveAttributePath(&start, "./Nobody/SavePatch"), nullptr);
    EXPECT_EQ(kiv::resolveAttributePath(&start, "SavePatch"), nullptr); // the root answers none

    kiv::INode* fromController = &controller;
    EXPECT_EQ(kiv::resolveAttributePath(&fromController, "SavePatch"), &controller.savePatch);

    controller.asked.clear();
    // The slash at the end leaves an empty attribute name, which the controller is still asked
    // for, once.
    EXPECT_EQ(kiv::resolveAttributePath(&start, "OrmelController/"), nullptr);
    ASSERT_EQ(controller.asked.size(), 1u);
    EXPECT_EQ(controller.asked[0], "");
}

TEST_F(Tree, NodePathsRoundTrip)
{
    kiv::INode* top = &root;
    std::string path = "garbage";
    kiv::getNodePath(&top, path, &controller);
    EXPECT_EQ(path, "OrmelController/");
    EXPECT_EQ(resolve(path), &controller);

    kiv::getNodePath(&top, path, &page);
    EXPECT_EQ(path, "OrmelController/Page/");
    EXPECT_EQ(resolve(path), &page);

    kiv::getNodePath(&top, path, &root);
    EXPECT_EQ(path, "");
    kiv::getNodePath(&top, path, nullptr);
    EXPECT_EQ(path, "");

    // A node outside the tree never meets the top, so its path runs up to its own root and
    // includes that root's name.
    kiv::Node strangerRoot(nullptr);
    strangerRoot.setName("Other");
    kiv::Node stranger(&strangerRoot);
    stranger.setName("Child");
    kiv::getNodePath(&top, path, &stranger);
    EXPECT_EQ(path, "Other/Child/");
}

TEST_F(Tree, SameNameChildrenKeepInsertionOrder)
{
    kiv::Node a(&root), b(&root);
    a.setName("Twin");
    b.setName("Twin");
    EXPECT_EQ(root.getChild("Twin"), &a);
    const auto twins = root.getChildren("Twin");
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_EQ(twins[0], &a);
    EXPECT_EQ(twins[1], &b);
    // An empty name matches every child: the controller and the two twins.
    EXPECT_EQ(root.getChildren("").size(), 3u);

    // Removes just the first match, so the second twin is now the one found by name.
    EXPECT_TRUE(root.removeChildByName("Twin"));
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_EQ(root.getChild("Twin"), &b);
}

TEST(Node, DestroyingAParentOrphansItsChildren)
{
    auto parent = std::make_unique<kiv::Node>(nullptr);
    kiv::Node child(parent.get());
    child.setName("c");
    // The child lives on the stack, so the parent must unlink its children and never delete them.
    parent.reset();
    EXPECT_EQ(child.getParent(), nullptr);
}

TEST(Node, DestroyingAChildLeavesItsParentsList)
{
    kiv::Node parent(nullptr);
    {
        kiv::Node child(&parent);
        child.setName("c");
        EXPECT_TRUE(parent.hasChild("c"));
    }
    EXPECT_FALSE(parent.hasChild("c"));
    EXPECT_TRUE(parent.getChildren("").empty());
}

TEST(Node, DetachChildren)
{
    kiv::Node parent(nullptr);
    kiv::Node a(&parent), b(&parent);
    EXPECT_TRUE(parent.detachChildren());
    EXPECT_TRUE(parent.getChildren("").empty());
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_EQ(b.getParent(), nullptr);
    EXPECT_FALSE(parent.removeChild(&a));
}

} // namespace
