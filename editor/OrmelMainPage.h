#pragma once

#include "editor/MainPageForm.h"
#include "editor/Page.h"

#include <QButtonGroup>
#include <QString>

class kzPoti;

// The editor's central page: four part rows with their sub-pages, the
// master and send sections, the six smart knobs and the info box. The top
// row picks part mode (A-D: the knobs edit that part's six edit knobs) or
// Easy mode (the knobs edit the six offsets of the part chosen in the
// part select column).
class OrmelMainPage : public PageWithRootDSP, public Ui_OrmelMainPage {
    Q_OBJECT

public:
    static constexpr int kEasyId = 4;
    static constexpr int kGlobalComment = 174;
    static constexpr int kFirstPartComment = 170;
    // A comment holds at most this many UTF-8 bytes.
    static constexpr int kMaxCommentBytes = 127;

    explicit OrmelMainPage(QWidget* parent = nullptr);
    ~OrmelMainPage() override;

    void setRootDSP(kivPlugin::IDSPInterface* dsp) override;
    bool saveState(QDataStream& stream) override;
    bool restoreState(QDataStream& stream) override;

    // The longest start of text whose UTF-8 encoding has at most maxBytes
    // bytes, never cutting a character (nor a surrogate pair) in two.
    static QString cutToUtf8Bytes(const QString& text, int maxBytes);

    QButtonGroup& topPartGroup() { return m_topPartGroup; }
    QButtonGroup& partSelectGroup() { return m_partSelectGroup; }
    QWidget* subPage(int part) const { return m_subPages[part]; }
    int subPageIndex(int part) const { return m_subPageIndex[part]; }
    int infoTextId() const { return m_infoTextId; }

public Q_SLOTS:
    void partSelected(int id);
    void subPartSelected(int id);
    void onFocusChanged(QWidget* old, QWidget* now);
    void onInfoEditTextChanged();
    // The patch of a part changed.
    void setValue(double value) override;
    void someValueChanged(kivPlugin::IDSPInterface* dsp, long index, float value);

private:
    void connectPartButtons();
    void rebindPartTargets();
    void loadInfoText();
    void storeInfoText(int id);
    void setKnobCaption(kzPoti* knob, const QString& caption);
    QString dataText(int id) const;
    void openSubPage(int part, int id);

    QButtonGroup m_topPartGroup;
    QButtonGroup m_partSelectGroup;
    QButtonGroup m_subPageGroups[kParts];
    kivPlugin::IDSPInterface* m_dsp = nullptr;
    bool m_infoTextDirty = false;
    int m_infoTextId = kGlobalComment;
    bool m_infoTextFirstLoad = true;
    int m_subPageIndex[kParts] = {-1, -1, -1, -1};
    QWidget* m_subPages[kParts] = {};
    bool m_infoTextGuard = false;
    QMetaObject::Connection m_focusConnection;
};
