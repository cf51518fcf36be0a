#pragma once

// Small text-backed enumerations the app keeps in sets, settings and on the
// wire: each case has one fixed raw text, and that text is what is stored,
// sent, compared and hashed (a set of cases hashes like the set of texts).

#include "PactedKit/Support/Json.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

namespace pacted {

enum class MacAssistantCommandKind {
    createTask, createEvent, createNote, createHabit, completeHabit, completeTask, startFocus, openSurface, question
};
// The surfaces a window session can select.
enum class MacWindowSurface { today, notes, calendar, goals, tasks, body, settings };
enum class MacGoalPageSection { eyebrow, title, sentence, checkIn, tracker, thisWeek, plan, activity };
enum class MacRowAction { open, rename, pin, unpin, reveal, share, remove };
enum class MacTaskProperty { assignee, priority, due, area, goal, estimate, notToday };
enum class MacNotesSyncKind { firstPage, page, delta, sweep, echoAdopted, deleteApplied };
enum class MacTodayCard { topThree, quickWins, asks, habits, schedule };
enum class MacGoalSignalCode {
    tasks, practices, target, trainingPlan, calendar, focus, workouts, lifts, sleep, activity, meals, weight, mood, notes
};
enum class MacGoalConnectCode { appleCalendar, healthIPhone, googleCalendar, cloudAI };
enum class MacGoalRecommendCode { linkTasks, addPractice, setTarget, buildTrainingPlan, scheduleBlocks };

template <> struct WireNames<MacAssistantCommandKind> {
    static constexpr std::pair<MacAssistantCommandKind, const char *> names[] = {
        {MacAssistantCommandKind::createTask, "create_task"},     {MacAssistantCommandKind::createEvent, "create_event"},
        {MacAssistantCommandKind::createNote, "create_note"},     {MacAssistantCommandKind::createHabit, "create_habit"},
        {MacAssistantCommandKind::completeHabit, "complete_habit"}, {MacAssistantCommandKind::completeTask, "complete_task"},
        {MacAssistantCommandKind::startFocus, "start_focus"},     {MacAssistantCommandKind::openSurface, "open_surface"},
        {MacAssistantCommandKind::question, "question"}};
};
template <> struct WireNames<MacWindowSurface> {
    static constexpr std::pair<MacWindowSurface, const char *> names[] = {
        {MacWindowSurface::today, "today"}, {MacWindowSurface::notes, "notes"}, {MacWindowSurface::calendar, "calendar"},
        {MacWindowSurface::goals, "goals"}, {MacWindowSurface::tasks, "tasks"}, {MacWindowSurface::body, "body"},
        {MacWindowSurface::settings, "settings"}};
};
template <> struct WireNames<MacGoalPageSection> {
    static constexpr std::pair<MacGoalPageSection, const char *> names[] = {
        {MacGoalPageSection::eyebrow, "eyebrow"}, {MacGoalPageSection::title, "title"},
        {MacGoalPageSection::sentence, "sentence"}, {MacGoalPageSection::checkIn, "checkIn"},
        {MacGoalPageSection::tracker, "tracker"}, {MacGoalPageSection::thisWeek, "thisWeek"},
        {MacGoalPageSection::plan, "plan"}, {MacGoalPageSection::activity, "activity"}};
};
template <> struct WireNames<MacRowAction> {
    static constexpr std::pair<MacRowAction, const char *> names[] = {
        {MacRowAction::open, "open"},     {MacRowAction::rename, "rename"}, {MacRowAction::pin, "pin"},
        {MacRowAction::unpin, "unpin"},   {MacRowAction::reveal, "reveal"}, {MacRowAction::share, "share"},
        {MacRowAction::remove, "delete"}};
};
template <> struct WireNames<MacTaskProperty> {
    static constexpr std::pair<MacTaskProperty, const char *> names[] = {
        {MacTaskProperty::assignee, "assignee"}, {MacTaskProperty::priority, "priority"}, {MacTaskProperty::due, "due"},
        {MacTaskProperty::area, "area"},         {MacTaskProperty::goal, "goal"},         {MacTaskProperty::estimate, "estimate"},
        {MacTaskProperty::notToday, "notToday"}};
};
template <> struct WireNames<MacNotesSyncKind> {
    static constexpr std::pair<MacNotesSyncKind, const char *> names[] = {
        {MacNotesSyncKind::firstPage, "firstPage"}, {MacNotesSyncKind::page, "page"},
        {MacNotesSyncKind::delta, "delta"},         {MacNotesSyncKind::sweep, "sweep"},
        {MacNotesSyncKind::echoAdopted, "echoAdopted"}, {MacNotesSyncKind::deleteApplied, "deleteApplied"}};
};
template <> struct WireNames<MacTodayCard> {
    static constexpr std::pair<MacTodayCard, const char *> names[] = {
        {MacTodayCard::topThree, "topThree"}, {MacTodayCard::quickWins, "quickWins"}, {MacTodayCard::asks, "asks"},
        {MacTodayCard::habits, "habits"},     {MacTodayCard::schedule, "schedule"}};
};
template <> struct WireNames<MacGoalSignalCode> {
    static constexpr std::pair<MacGoalSignalCode, const char *> names[] = {
        {MacGoalSignalCode::tasks, "tasks"},       {MacGoalSignalCode::practices, "practices"},
        {MacGoalSignalCode::target, "target"},     {MacGoalSignalCode::trainingPlan, "training_plan"},
        {MacGoalSignalCode::calendar, "calendar"}, {MacGoalSignalCode::focus, "focus"},
        {MacGoalSignalCode::workouts, "workouts"}, {MacGoalSignalCode::lifts, "lifts"},
        {MacGoalSignalCode::sleep, "sleep"},       {MacGoalSignalCode::activity, "activity"},
        {MacGoalSignalCode::meals, "meals"},       {MacGoalSignalCode::weight, "weight"},
        {MacGoalSignalCode::mood, "mood"},         {MacGoalSignalCode::notes, "notes"}};
};
template <> struct WireNames<MacGoalConnectCode> {
    static constexpr std::pair<MacGoalConnectCode, const char *> names[] = {
        {MacGoalConnectCode::appleCalendar, "apple_calendar"}, {MacGoalConnectCode::healthIPhone, "health_iphone"},
        {MacGoalConnectCode::googleCalendar, "google_calendar"}, {MacGoalConnectCode::cloudAI, "cloud_ai"}};
};
template <> struct WireNames<MacGoalRecommendCode> {
    static constexpr std::pair<MacGoalRecommendCode, const char *> names[] = {
        {MacGoalRecommendCode::linkTasks, "link_tasks"},   {MacGoalRecommendCode::addPractice, "add_practice"},
        {MacGoalRecommendCode::setTarget, "set_target"},   {MacGoalRecommendCode::buildTrainingPlan, "build_training_plan"},
        {MacGoalRecommendCode::scheduleBlocks, "schedule_blocks"}};
};

// The vocabularies above, hashed by their raw text.
template <class E>
concept MacVocabulary = requires { WireNames<E>::names; } && (
    std::is_same_v<E, MacAssistantCommandKind> || std::is_same_v<E, MacWindowSurface>
    || std::is_same_v<E, MacGoalPageSection> || std::is_same_v<E, MacRowAction> || std::is_same_v<E, MacTaskProperty>
    || std::is_same_v<E, MacNotesSyncKind> || std::is_same_v<E, MacTodayCard> || std::is_same_v<E, MacGoalSignalCode>
    || std::is_same_v<E, MacGoalConnectCode> || std::is_same_v<E, MacGoalRecommendCode>);

template <MacVocabulary E>
QString rawValue(E value)
{
    return enumToWire(value);
}

template <MacVocabulary E>
size_t qHash(E value, size_t seed) noexcept
{
    return ::qHash(enumToWire(value), seed);
}

} // namespace pacted
