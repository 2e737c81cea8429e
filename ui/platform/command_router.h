// The one place where the reader's commands meet their handlers: menu items, toolbar buttons
// and accelerator keys all dispatch through a router, which runs a command only while its
// update rule enables it, and keeps the actions it made showing the current rule. A command
// without a handler is disabled, so the commands of parts not built yet show grey.
// User-interface thread only; the router outlives the actions it makes.
#pragma once

#include <QAction>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

#include "ui/platform/command_state.h"

class CCommandRouter {
 public:
  using Handler = std::function<void(int id)>;
  using StateSource = std::function<CCommandState()>;

  CCommandRouter() = default;
  CCommandRouter(const CCommandRouter&) = delete;
  CCommandRouter& operator=(const CCommandRouter&) = delete;

  // Where the update rules read the state; without one they read a default CCommandState.
  void SetStateSource(StateSource source) { m_stateSource = std::move(source); }

  // The handler of id (an empty one removes it). The handler receives the id, so one function
  // can serve a range such as the zoom commands.
  void SetHandler(int id, Handler handler);
  void SetHandler(int firstId, int lastId, const Handler& handler);
  bool HasHandler(int id) const { return m_handlers.count(id) != 0; }

  // The update rule of id now: disabled and unchecked without a handler.
  CCommandUi GetCommandUi(int id) const;

  // Runs the handler of id when the command is enabled now. True when a handler ran.
  bool Dispatch(int id);

  // A new action for id with the text, owned by parent: its data is the id, triggering it
  // dispatches, and it is checkable when the command carries a check mark. The router keeps
  // it current through UpdateActions.
  QAction* MakeAction(int id, const QString& text, QObject* parent);

  // Sets enabled and checked of the action (one that MakeAction made) from the rule now.
  void UpdateAction(QAction* action) const;
  // The same for every living action that MakeAction made. Call it when the state changed;
  // menus call UpdateAction for their own items when they open.
  void UpdateActions();

 private:
  CCommandState State() const { return m_stateSource ? m_stateSource() : CCommandState(); }

  std::map<int, Handler> m_handlers;
  StateSource m_stateSource;
  std::vector<QPointer<QAction>> m_actions;
};

// The command id that MakeAction stored in the action; 0 for other actions.
int CommandIdOf(const QAction* action);
