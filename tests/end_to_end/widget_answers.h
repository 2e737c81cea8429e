// Dialogs and menus of the reader answered as a user answers them: from the event loop, once
// they show, with the mouse and typed text.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace orvi::test {

// Runs act from the event loop every 10 ms until it returns true; a failure after 5 s, when a
// dialog or menu that a step expects never showed.
inline void PollFromEventLoop(std::function<bool()> act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  auto waited = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, waited, act = std::move(act)] {
    const bool done = act();
    if (!done && ++*waited < 500) return;
    if (!done) ADD_FAILURE() << "the expected dialog or menu never showed";
    poll->stop();
    poll->deleteLater();
  });
  poll->start();
}

// Answers the next modal dialog from the event loop once it shows.
inline void WhenModalShows(std::function<void(QWidget*)> answer) {
  PollFromEventLoop([answer = std::move(answer)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return false;
    answer(modal);
    return true;
  });
}

// Picks the item of command from the next popup menu once it shows.
inline void WhenPopupShows(int command) {
  PollFromEventLoop([command] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return false;
    for (QAction* action : menu->actions()) {
      if (action->data().toInt() == command) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return true;
      }
    }
    ADD_FAILURE() << "no item " << command << " in the context menu";
    menu->close();
    return true;
  });
}

// Types text as an input method commits it, the way Chinese reaches an edit.
inline void TypeText(QWidget* edit, const QString& text) {
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QApplication::sendEvent(edit, &commit);
}

// Clicks the push button of that object name inside widget.
inline void Click(QWidget* widget, const QString& name) {
  auto* button = widget->findChild<QPushButton*>(name);
  ASSERT_NE(button, nullptr) << name.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace orvi::test
