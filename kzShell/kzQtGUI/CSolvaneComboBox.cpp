/*
 * Sets up the popup list once, at the first showPopup, from the palette and font the box has at
 * that moment; later changes to either do not reach the delegate. The same adjusted palette goes
 * to the list's viewport and to the delegate, so background and text agree.
 */
#include "kzShell/kzQtGUI/CSolvaneComboBox.h"

#include <QAbstractItemView>

CSolvaneComboBox::CSolvaneComboBoxListDelegate::CSolvaneComboBoxListDelegate(
    const QPalette& palette, const QFont& font, QObject* parent)
    : QItemDelegate(parent)
    , m_palette(palette)
    , m_font(font)
{ }

void CSolvaneComboBox::CSolvaneComboBoxListDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem shown(option);
    shown.palette = m_palette;
    shown.font = m_font;
    shown.textElideMode = Qt::ElideNone;
    // An index without a model draws as empty text.
    const QString text = index.model() ? index.data(Qt::DisplayRole).toString() : QString();
    // No decoration, check box or focus frame: the text alone.
    drawDisplay(painter, shown, option.rect, text);
}

CSolvaneComboBox::CSolvaneComboBox(QWidget* parent)
    : kzComboBox(parent)
{ }

CSolvaneComboBox::~CSolvaneComboBox() = default;

void CSolvaneComboBox::showPopup()
{
    if (firstPopup) {
        QPalette shown = palette();
        // White text on any base but black becomes black; white on black stays.
        if (shown.color(QPalette::Text) == QColor(Qt::white) && shown.color(QPalette::Base) != QColor(Qt::black))
            shown.setBrush(QPalette::Active, QPalette::Text, QBrush(Qt::black));
        QAbstractItemView* list = view();
        list->viewport()->setPalette(shown);
        // The box owns the delegate; later openings reuse it.
        list->setItemDelegate(new CSolvaneComboBoxListDelegate(shown, font(), this));
        firstPopup = false;
    }
    kzComboBox::showPopup();
}
