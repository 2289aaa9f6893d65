/*
 * Paints a fixed drawing of a tester board scaled to the widget: a rounded green card, a
 * gold-fingered edge connector under it, kSlots drive slots with lights and labels, and a chip
 * with the board's name. Every size is a fraction of the inset area, so the picture follows any
 * widget size.
 */
#include "tester_picture.h"

#include <QPainter>
#include <algorithm>

namespace vk::gui {
namespace {

constexpr int kSlots = 4;

}  // namespace

TesterPicture::TesterPicture(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("PL_Tester")); }

void TesterPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by 2 so the 1.5-wide outline and its antialiasing stay inside the widget.
  const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
  // The board: a green card with an edge connector along its bottom.
  const qreal fingerHeight = area.height() * 0.14;
  // Example: a 204 by 104 widget gives a 200 by 100 area, fingers 14 high and a board 200 by 86.
  const QRectF board(area.left(), area.top(), area.width(), area.height() - fingerHeight);
  p.setPen(QPen(QColor(20, 70, 30), 1.5));
  p.setBrush(QColor(34, 120, 60));
  p.drawRoundedRect(board, 6, 6);
  // Starts one pixel above the board's bottom so the connector and the board join without a seam.
  const QRectF edge(board.left() + board.width() * 0.30, board.bottom() - 1, board.width() * 0.55, fingerHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(34, 120, 60));
  p.drawRect(edge);
  p.setBrush(QColor(212, 175, 55));
  const int fingers = 24;
  const qreal pitch = edge.width() / fingers;
  for (int i = 0; i < fingers; ++i) {
    // Each pad is 60% of its pitch, centred by the 20% offset; with the 110-wide edge from the
    // example, the pitch is about 4.6 and each pad about 2.75 wide.
    p.drawRect(QRectF(edge.left() + i * pitch + pitch * 0.2, edge.top() + 2, pitch * 0.6, edge.height() - 3));
  }
  // The drive slots, each with a drive and its activity light.
  const qreal margin = board.width() * 0.03;
  // The slots share the left 78% of the board, leaving room for the chip at 80%; with a 200-wide
  // board, the margin is 6 and each slot is (156 - 30) / 4 = 31.5 wide.
  const qreal slotWidth = (board.width() * 0.78 - margin * (kSlots + 1)) / kSlots;
  const qreal slotHeight = board.height() * 0.56;
  QFont font = p.font();
  // Label text is 14% of the board's height but never under 8 pixels.
  font.setPixelSize(std::max(8, static_cast<int>(board.height() * 0.14)));
  font.setBold(true);
  p.setFont(font);
  for (int i = 0; i < kSlots; ++i) {
    const QRectF slot(board.left() + margin + i * (slotWidth + margin), board.top() + board.height() * 0.12, slotWidth,
                      slotHeight);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(45, 45, 48));
    p.drawRect(slot);
    const QRectF drive = slot.adjusted(slotWidth * 0.12, slotHeight * 0.10, -slotWidth * 0.05, -slotHeight * 0.10);
    p.setBrush(QColor(20, 40, 90));
    p.drawRect(drive);
    p.setBrush(QColor(60, 60, 64));
    p.drawRect(QRectF(drive.left() + drive.width() * 0.25, drive.top() + drive.height() * 0.2, drive.width() * 0.3,
                      drive.height() * 0.6));
    p.setBrush(QColor(90, 230, 90));
    p.drawEllipse(QPointF(slot.right() - slotWidth * 0.12, slot.bottom() + board.height() * 0.10), 2.5, 2.5);
    p.setPen(QColor(235, 235, 235));
    p.drawText(QRectF(slot.left(), slot.bottom() + board.height() * 0.02, slotWidth * 0.7, board.height() * 0.18),
               Qt::AlignCenter, QStringLiteral("P%1").arg(i + 1));
  }
  // The switch chip and the board's name.
  const QRectF chip(board.left() + board.width() * 0.80, board.top() + board.height() * 0.18, board.width() * 0.16,
                    board.height() * 0.42);
  p.setPen(QPen(QColor(20, 20, 20), 1));
  p.setBrush(QColor(25, 25, 28));
  p.drawRect(chip);
  p.setPen(QColor(200, 200, 200));
  p.drawText(chip, Qt::AlignCenter, QStringLiteral("SW"));
  p.setPen(QColor(235, 235, 235));
  p.drawText(QRectF(chip.left() - 10, chip.bottom() + 2, chip.width() + 20, board.height() * 0.2), Qt::AlignCenter,
             QStringLiteral("TESTER"));
}

}  // namespace vk::gui
