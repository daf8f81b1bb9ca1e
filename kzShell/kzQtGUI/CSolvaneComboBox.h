#pragma once

#include "kzShell/kzQtGUI/kzComboBox.h"

#include <QFont>
#include <QItemDelegate>
#include <QPalette>

// The product family's combo box: at its first opening it makes the list's
// text readable on the list's background and draws the items with a
// delegate that shows nothing but each item's text, in the box's font.
class CSolvaneComboBox : public kzComboBox {
    Q_OBJECT

public:
    // Draws an item's text alone, never elided, in the palette and font it
    // was made with.
    class CSolvaneComboBoxListDelegate : public QItemDelegate {
    public:
        CSolvaneComboBoxListDelegate(const QPalette& palette, const QFont& font, QObject* parent = nullptr);

        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

        const QPalette& palette() const { return m_palette; }
        const QFont& font() const { return m_font; }

    private:
        QPalette m_palette;
        QFont m_font;
    };

    explicit CSolvaneComboBox(QWidget* parent = nullptr);
    ~CSolvaneComboBox() override;

    void showPopup() override;

    bool firstPopup = true;
};
