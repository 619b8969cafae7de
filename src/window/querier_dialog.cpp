/*
 * Builds and drives the non-modal incoming-file dialog. The constructor lays out the sender label,
 * the read-only offered name, the destination box with Browse, and Decline and OK. It wires OK and
 * Browse to the onOk and onBrowse callbacks, while Decline goes through reject. Offer fills in the
 * texts, sizes the dialog to the name, places it beside a visible parent, then shows and activates
 * it. Close, Escape and Decline all end in onClosed unless HideQuietly has set quiet_, which Offer
 * clears again.
 */
#include "window/querier_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "window/placement.h"

namespace yav::qt {

namespace {

// The minimum width is counted in average characters: at 7 px a character, 40 gives 280 px.
constexpr int kDialogMinimumCharacters = 40;
// FitAndPlace caps the width at this share of the available screen width: a 1920 px screen allows
// 1152 px.
constexpr double kWidestShareOfScreen = 0.6;
constexpr int kBoxPadding = 24;  // a line edit's frame and inner margins

}  // namespace

// Both line edits start as "C:\"; Offer replaces the title and the offered text before the dialog
// is shown.
QuerierDialog::QuerierDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      offered_(new QLineEdit("C:\\", this)),
      destination_(new QLineEdit("C:\\", this)),
      ok_(new QPushButton("OK", this)),
      browse_(new QPushButton("&Browse...", this)),
      decline_(new QPushButton("&Decline", this)),
      sender_(new QLabel(this)) {
  setWindowTitle("Download comfirmation");
  setModal(false);
  offered_->setObjectName("OFN");
  destination_->setObjectName("NFN");
  ok_->setObjectName("xOK");
  browse_->setObjectName("Browse");
  decline_->setObjectName("Decline");
  sender_->setObjectName("Sender");
  // Without auto-default, focusing Browse or Decline does not make it the default, so Return still
  // means OK.
  browse_->setAutoDefault(false);
  decline_->setAutoDefault(false);
  browse_->setToolTip("Choose the folder the file goes into");
  decline_->setToolTip("Refuse the file; the sender is told");
  offered_->setAccessibleName("Offered file");
  destination_->setAccessibleName("Destination");
  offered_->setReadOnly(true);
  offered_->setFocusPolicy(Qt::ClickFocus);  // Tab goes between what can be changed
  // The read-only box takes the window's background colour, so it does not look editable.
  QPalette greyed = offered_->palette();
  greyed.setColor(QPalette::Base, palette().color(QPalette::Window));
  offered_->setPalette(greyed);
  ok_->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel("Where do you want to &place this file?", this);
  question->setObjectName("Label1");
  // The label's mnemonic, Alt+P, puts the focus in the destination box.
  question->setBuddy(destination_);
  layout->addWidget(sender_);
  layout->addWidget(offered_);
  layout->addWidget(question);
  auto* where = new QHBoxLayout;
  where->addWidget(destination_, 1);
  where->addWidget(browse_);
  layout->addLayout(where);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(decline_);
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  // Wider, never taller: the offered name and the destination may be long.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  setMinimumWidth(fontMetrics().averageCharWidth() * kDialogMinimumCharacters);
  // The fixed vertical policy keeps the height at what the layout needs; only the width may
  // change.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setTabOrder(destination_, browse_);
  setTabOrder(browse_, decline_);
  setTabOrder(decline_, ok_);
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (onOk) onOk();
  });
  connect(browse_, &QPushButton::clicked, this, [this] {
    if (onBrowse) onBrowse();
  });
  // Decline shares reject with Escape, so both report through onClosed.
  connect(decline_, &QPushButton::clicked, this, [this] { reject(); });
}

void QuerierDialog::Offer(const QString& offeredName, const QString& sender, qint64 size) {
  setWindowTitle("Incoming file");
  // An empty sender becomes "Another computer".
  const QString who = sender.isEmpty() ? QString("Another computer") : sender;
  // A negative size leaves out the size part; 1536 reads as "1.50 KiB, 1536 bytes".
  sender_->setText(size < 0 ? who + " offers this file:"
                            : who + " offers this file (" + locale().formattedDataSize(size) +
                                  ", " + QString::number(size) + " bytes):");
  offered_->setText(offeredName);
  offered_->setToolTip(offeredName);
  // With the cursor at the end, a name wider than the box shows its final part, the file name.
  offered_->setCursorPosition(offeredName.size());
  // Cleared so that closing this offer calls onClosed, even after an earlier HideQuietly.
  quiet_ = false;
  FitAndPlace(offeredName);
  show();
  Activate();
}

void QuerierDialog::Activate() {
  raise();
  activateWindow();
  destination_->setFocus(Qt::OtherFocusReason);
  // Selecting the text lets typing replace the default destination at once.
  destination_->selectAll();
}

void QuerierDialog::FitAndPlace(const QString& offeredName) {
  // Without a screen the dialog keeps its size and position.
  QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  // Wide enough for the whole name where the screen allows.
  const QMargins margins = layout()->contentsMargins();
  // For a 500 px name with 11 px margins on each side: 500 + 22 + 24 = 546.
  const int wanted = offered_->fontMetrics().horizontalAdvance(offeredName) + margins.left() +
                     margins.right() + kBoxPadding;
  const int widest = static_cast<int>(available.width() * kWidestShareOfScreen);
  // The max() keeps clamp's upper bound at or above the lower one on narrow screens. With a
  // minimum of 280 and a widest of 1152, 546 stays 546 and 2000 becomes 1152.
  resize(std::clamp(wanted, minimumWidth(), std::max(widest, minimumWidth())), sizeHint().height());
  if (!parentWidget() || !parentWidget()->isVisible()) return;
  // Beside the main window: a click meant for its buttons cannot land here.
  const QWidget* main = parentWidget();
  // Adds the main window's frame thickness, so the dialog's outer size matches the main window's
  // frame geometry given to PlaceBeside.
  const QSize frame = main->frameGeometry().size() - main->size();
  move(PlaceBeside(main->frameGeometry(), size() + frame, available));
}

void QuerierDialog::HideQuietly() {
  // quiet_ stays set until the next Offer, so a close or reject before then does not call
  // onClosed.
  quiet_ = true;
  hide();
}

void QuerierDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  if (!quiet_ && onClosed) onClosed();
}

// The base reject is not called, so no rejected signal is sent and no result code is set; the
// decline is reported only through onClosed.
void QuerierDialog::reject() {
  hide();
  if (!quiet_ && onClosed) onClosed();
}

}  // namespace yav::qt
