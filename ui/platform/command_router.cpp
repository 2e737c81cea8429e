#include "ui/platform/command_router.h"

#include <algorithm>

void CCommandRouter::SetHandler(int id, Handler handler) {
  if (handler) {
    m_handlers[id] = std::move(handler);
  } else {
    m_handlers.erase(id);
  }
}

void CCommandRouter::SetHandler(int firstId, int lastId, const Handler& handler) {
  for (int id = firstId; id <= lastId; ++id) SetHandler(id, handler);
}

CCommandUi CCommandRouter::GetCommandUi(int id) const {
  if (!HasHandler(id)) return {};
  return UpdateCommandUi(id, State());
}

bool CCommandRouter::Dispatch(int id) {
  if (!GetCommandUi(id).enabled) return false;
  // Copied: the handler may replace itself (the language switch rebuilds the menus).
  const Handler handler = m_handlers.at(id);
  handler(id);
  return true;
}

QAction* CCommandRouter::MakeAction(int id, const QString& text, QObject* parent) {
  auto* action = new QAction(text, parent);
  action->setData(id);
  action->setCheckable(IsCheckableCommand(id));
  // A checkable action flips its own check mark when triggered; the rule decides it instead.
  // The handler may delete the action (the language switch replaces the menus).
  QObject::connect(action, &QAction::triggered, action, [this, guard = QPointer<QAction>(action), id] {
    Dispatch(id);
    if (guard) UpdateAction(guard);
  });
  m_actions.erase(std::remove(m_actions.begin(), m_actions.end(), nullptr), m_actions.end());
  m_actions.emplace_back(action);
  UpdateAction(action);
  return action;
}

void CCommandRouter::UpdateAction(QAction* action) const {
  const CCommandUi ui = GetCommandUi(CommandIdOf(action));
  action->setEnabled(ui.enabled);
  if (action->isCheckable()) action->setChecked(ui.checked);
}

void CCommandRouter::UpdateActions() {
  for (const QPointer<QAction>& action : m_actions) {
    if (action) UpdateAction(action);
  }
}

int CommandIdOf(const QAction* action) {
  if (action == nullptr) return 0;
  bool ok = false;
  const int id = action->data().toInt(&ok);
  return ok ? id : 0;
}
