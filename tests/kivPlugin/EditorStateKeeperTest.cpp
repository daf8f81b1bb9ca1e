// The stand-in that holds the editor's saved state until the editor exists.

#include "kivPlugin/EditorStateKeeper.h"

#include "support/NullEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the calls that carry state, and saves what it was given last.
class WatchingEditor : public ormel2test::NullEditor {
public:
    void setHostFlag(int flag) override { calls.push_back("flag " + std::to_string(flag)); }
    bool restoreState(const char* data, long size, bool isPreset) override
    {
        // The length is passed along explicitly, so the bytes need no terminator, and the copy
        // stays valid after the caller's buffer goes.
        saved.assign(data, static_cast<std::size_t>(size));
        calls.push_back("restore " + saved + (isPreset ? " preset" : ""));
        return true;
    }
    const char* saveState(int* size) override
    {
        *size = static_cast<int>(saved.size());
        return saved.data();
    }

    std::vector<std::string> calls;
    // Filled from the start, so that a save answered by the editor can be told from the keeper's
    // own null answer.
    std::string saved = "editor's own";
};

// Turns a save into one comparable string. The size starts at -1, so "null 0" shows both that no
// data came back and that the keeper wrote the size itself.
std::string savedBy(EditorStateKeeper& keeper)
{
    int size = -1;
    const char* const data = keeper.saveState(&size);
    return data ? std::string(data, static_cast<std::size_t>(size)) : "null " + std::to_string(size);
}

TEST(EditorStateKeeper, BeforeTheEditorItSavesWhatItWasLastGiven)
{
    EditorStateKeeper keeper;
    EXPECT_EQ(savedBy(keeper), "null 0");
    ASSERT_TRUE(keeper.restoreState("first", 5, false));
    ASSERT_TRUE(keeper.restoreState("second", 6, true));
    EXPECT_EQ(savedBy(keeper), "second");
    // Lengths no caller can mean are refused and change nothing.
    EXPECT_FALSE(keeper.restoreState("x", -1, false));
    EXPECT_FALSE(keeper.restoreState(nullptr, 4, false));
    EXPECT_EQ(savedBy(keeper), "second");
}

TEST(EditorStateKeeper, TheEditorGetsTheFlagAndLastStateOnceThenEveryCall)
{
    struct Case {
        const char* name;
        bool restoreFirst;
        bool preset;
        std::vector<std::string> handedOver;
    };
    const Case cases[] = {
        {"nothing kept", false, false, {"flag 1"}},
        {"state kept", true, false, {"flag 1", "restore page"}},
        {"preset kept", true, true, {"flag 1", "restore page preset"}},
    };
    for (const Case& c : cases) {
        EditorStateKeeper keeper;
        keeper.setHostFlag(1);
        if (c.restoreFirst)
            keeper.restoreState("page", 4, c.preset);
        // Declared after the keeper and therefore destroyed before it; the setEditor(nullptr)
        // below detaches it while it is still alive.
        WatchingEditor editor;
        keeper.setEditor(&editor);
        EXPECT_EQ(editor.calls, c.handedOver) << c.name;
        // With a state kept, the handover has already replaced the editor's own text by "page", so
        // this holds only for the first case.
        if (!c.restoreFirst) {
            EXPECT_EQ(savedBy(keeper), "editor's own") << c.name;
        }

        // Forgets the handover, so the next comparison sees only calls passed straight through, in
        // the order they were made.
        editor.calls.clear();
        keeper.restoreState("later", 5, false);
        keeper.setHostFlag(0);
        EXPECT_EQ(editor.calls, (std::vector<std::string>{"restore later", "flag 0"})) << c.name;
        EXPECT_EQ(savedBy(keeper), "later") << c.name;

        // Once the editor goes, nothing reaches it and nothing old comes back.
        keeper.setEditor(nullptr);
        editor.calls.clear();
        keeper.setHostFlag(1);
        EXPECT_TRUE(editor.calls.empty()) << c.name;
        // Neither "page" nor "later" returns: what was handed over or passed through is not kept
        // for a save without an editor.
        EXPECT_EQ(savedBy(keeper), "null 0") << c.name;
    }
}

} // namespace
