/*
 * Shows one player session as a modal dialog and steers its sound. The texts are taken from the
 * session once, at construction; after that the buttons call back into it to restart or stop.
 * QtPlayerView::run owns the dialog for the length of one session and returns its result.
 */
#include "shell/player_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "shell/help_viewer.h"

namespace kavu {

namespace {

QString qtText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// CustomizeWindowHint drops the default title bar buttons, leaving what is listed here. The
// session is held by reference and must outlive the dialog.
PlayerDialog::PlayerDialog(PlayerSession& session, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      session_(session),
      name_(new QLabel(QStringLiteral("unnamed"), this)),
      size_(new QLabel(this)),
      again_(new QPushButton(QStringLiteral(">"), this)),
      next_(new QPushButton(QStringLiteral(">> Next >>"), this)) {
    setWindowTitle(qtText(session.caption()));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/kavu32.png")));
    name_->setText(qtText(session.waveName()));
    size_->setText(qtText(session.sizeText()));
    size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    next_->setDefault(true);

    attachControlHelp(name_, kPlayerNameId);
    attachControlHelp(size_, kPlayerSizeId);
    attachControlHelp(again_, kPlayerAgainId);
    attachControlHelp(next_, kPlayerNextId);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Wave:"), this), 0, 1);
    grid->addWidget(name_, 0, 2, 1, 2);
    grid->addWidget(size_, 1, 1, 1, 3);
    grid->addWidget(again_, 2, 2);
    grid->addWidget(next_, 2, 3);
    grid->setColumnStretch(2, 1);

    connect(again_, &QPushButton::clicked, this, [this] { session_.restart(); });
    connect(next_, &QPushButton::clicked, this, [this] {
        // The sound is stopped before the loop ends; the 1 given to done is what exec, and so run,
        // returns.
        session_.stop();
        done(1);
    });
}

void PlayerDialog::keyPressEvent(QKeyEvent* event) {
    // F1 on a control shows its pop-up help.
    if (event->key() == Qt::Key_F1 && showFocusedControlHelp(this)) return;
    // Escape goes this way too and reaches the overridden reject, which does nothing.
    QDialog::keyPressEvent(event);
}

int QtPlayerView::run(PlayerSession& session) {
    // The dialog is also the timer's context object, so a start still pending is dropped if the
    // dialog is destroyed first.
    PlayerDialog dialog(session, owner_);
    // The sound starts once the dialog is up, from within its own loop.
    QTimer::singleShot(0, &dialog, [&session] { session.start(); });
    return dialog.exec();
}

}  // namespace kavu
