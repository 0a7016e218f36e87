// The player dialog: the wavesample's name and size, ">" to play it again and
// ">> Next >>" to go on; topmost, with neither system menu nor close box.
#pragma once

#include <QDialog>
#include <QPointer>

#include "playback/player.h"

class QLabel;
class QPushButton;

namespace kavu {

// Control ids of the dialog; each is also the control's pop-up help topic.
constexpr int kPlayerNameId = 301;
constexpr int kPlayerSizeId = 302;
constexpr int kPlayerAgainId = 303;
constexpr int kPlayerNextId = 304;

class PlayerDialog : public QDialog {
    Q_OBJECT
public:
    PlayerDialog(PlayerSession& session, QWidget* owner);

    QLabel* nameLabel() const { return name_; }
    QLabel* sizeLabel() const { return size_; }
    QPushButton* againButton() const { return again_; }
    QPushButton* nextButton() const { return next_; }

    // Without a close box there is no way to cancel: Escape does nothing either.
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    PlayerSession& session_;
    QLabel* name_;
    QLabel* size_;
    QPushButton* again_;
    QPushButton* next_;
};

// Runs each session in a modal player dialog over the owner (the main window; none
// for the command-line player).
class QtPlayerView final : public PlayerView {
public:
    void setOwner(QWidget* owner) { owner_ = owner; }
    int run(PlayerSession& session) override;

private:
    QPointer<QWidget> owner_;
};

}  // namespace kavu
