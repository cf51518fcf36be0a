#pragma once

namespace pacted {
class Clock;
class SettingsStore;
namespace ds {
class Theme;
class AccentController;
} // namespace ds
} // namespace pacted

namespace pacted::ui {

// The long-lived objects a view may need, handed to constructors (no
// singletons). The app fills it once at start; every pointer stays valid for
// the views' whole life. Screens add what they need (the store, app state).
struct Environment
{
    Clock *clock = nullptr;
    SettingsStore *settings = nullptr;
    ds::Theme *theme = nullptr;
    ds::AccentController *accent = nullptr;
};

} // namespace pacted::ui
