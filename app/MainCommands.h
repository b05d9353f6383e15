#pragma once
// The main window's context menu: its rows in display order, each a text key of the language
// file and a command code. Codes are what the menu hands back, not positions.

#include <cstdint>

#include "base/Language.h"
#include "forms/ItemList.h"

constexpr int32_t kCommandToday = 0;
constexpr int32_t kCommandNewAppointment = 1;
constexpr int32_t kCommandDetails = 2;
constexpr int32_t kCommandCancel = 3;
constexpr int32_t kCommandExit = 4;
constexpr int32_t kCommandAbout = 5;
constexpr int32_t kCommandNewTask = 6;

// Whether a row is in every menu or only on a date that holds an appointment.
enum class MenuRowShown { always, whenAppointmentOnDate };

struct ContextMenuRow {
  const char* textKey;
  int32_t command;
  MenuRowShown shown;
};

inline constexpr ContextMenuRow kContextMenuRows[] = {
    {"context.Today", kCommandToday, MenuRowShown::always},
    {"context.NewAppointment", kCommandNewAppointment, MenuRowShown::always},
    {"context.NewTask", kCommandNewTask, MenuRowShown::always},
    {"context.Details", kCommandDetails, MenuRowShown::whenAppointmentOnDate},
    {"context.Cancel", kCommandCancel, MenuRowShown::always},
    {"context.Exit", kCommandExit, MenuRowShown::always},
    {"context.About", kCommandAbout, MenuRowShown::always},
};

// The menu for a date, texts translated; Details only when `appointmentOnDate`.
CItemList BuildContextMenu(const CLanguage& language, bool appointmentOnDate);
