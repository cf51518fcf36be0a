// Decoding and encoding of the coaching, briefing, insight, metric and folder records:
// each row decodes an object and compares what the record writes back, or names the key
// at which decoding fails.

#include "PactedKit/Records/AreaBalance.h"
#include "PactedKit/Records/Campaign.h"
#include "PactedKit/Records/ContextDigest.h"
#include "PactedKit/Records/DailyBriefing.h"
#include "PactedKit/Records/EngineInsight.h"
#include "PactedKit/Records/Folder.h"
#include "PactedKit/Records/Metric.h"

#include <QtTest/QTest>

#include <functional>

using namespace pacted;
using nlohmann::json;

namespace {

// What decoding gave: the record written back, or the path of the failure; and whether
// decoding that output again gives an equal record.
struct Recoded
{
    std::optional<json> written;
    QString failurePath;
    bool stable = false;
};

template <class T> Recoded recode(const json &input)
{
    auto value = T::fromJson(input);
    if (!value)
        return {std::nullopt, value.error().path, false};
    const json written = value->toJson();
    auto again = T::fromJson(written);
    return {written, {}, again && *again == *value};
}

const std::map<QString, std::function<Recoded(const json &)>> &coders()
{
    static const std::map<QString, std::function<Recoded(const json &)>> all = {
        {"folder", recode<Folder>},
        {"insight", recode<EngineInsight>},
        {"campaign", recode<Campaign>},
        {"enrollment", recode<CampaignEnrollment>},
        {"send", recode<CampaignSend>},
        {"balance", recode<AreaBalance>},
        {"filter", recode<MetricFilter>},
        {"def", recode<MetricDef>},
        {"point", recode<MetricSeriesPoint>},
        {"seriesRow", recode<MetricSeriesRow>},
        {"metrics", recode<MetricsResponse>},
        {"digest", recode<ContextDigest>},
        {"digestRow", recode<ContextDigestRow>},
        {"briefing", recode<DailyBriefing>},
        {"briefingRow", recode<DailyBriefingRow>},
    };
    return all;
}

// Test objects are written with single quotes; an escaped one stands for an escaped
// double quote inside a JSON text.
json jsonOf(QByteArray text)
{
    text.replace('\'', '"');
    return json::parse(text.constData());
}

// A definition that the earlier onboarding created as the body-fat trend.
const char *retiredDef = "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','key':'weight_trend','title':'Body-fat trend'," "'tier':'tailored','source':'weight_logs','filter':{},'aggregate':'avg','field':'kg','window':'rolling_7'," "'direction':'lower_better','display':'number','origin':'onboarding','active':true}";

MetricDef defWith(const char *patch)
{
    json def = jsonOf(retiredDef);
    def.merge_patch(jsonOf(patch));
    return *MetricDef::fromJson(def);
}

} // namespace

class CoachingRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("input");
        // The object written back, or "!" and the path of the key at which decoding fails.
        QTest::addColumn<QByteArray>("expected");

        const auto row = [](const char *name, const char *record, const char *input, const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(record) << QByteArray(input) << QByteArray(expected);
        };

        // Folders: only the id and the name are required; damaged fields take defaults.
        row("folder: id and name only", "folder", "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','name':'Inbox'}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','name':'Inbox','kind':'custom','origin':'user','position':0,'is_system':false}");
        row("folder: nulls and wrong types take defaults", "folder",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','name':'N','key':5,'parent_id':'root','glyph':7,'kind':null," "'origin':null,'position':'3','is_system':'true','archived_at':false}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','name':'N','kind':'custom','origin':'user','position':0,'is_system':false}");
        row("folder: numeric kind, fractional position, empty parent", "folder",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','name':'N','kind':7,'position':2.5,'parent_id':''}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','name':'N','kind':'custom','origin':'user','position':0,'is_system':false}");
        row("folder: every field, other columns ignored", "folder",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','key':'daily','name':'Daily','parent_id':'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb'," "'glyph':'','tint':'blue','emoji':'📓','color':'#fff','kind':'system','origin':'seed','position':4," "'is_system':true,'archived_at':'2026-03-01T08:00:00Z','user_id':'cccccccc-cccc-4ccc-8ccc-cccccccccccc'," "'updated_at':'2026-03-01T08:00:00Z','created_at':'2026-02-01T08:00:00Z'}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','key':'daily','name':'Daily','parent_id':'BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB'," "'glyph':'','tint':'blue','emoji':'📓','color':'#fff','kind':'system','origin':'seed','position':4," "'is_system':true,'archived_at':'2026-03-01T08:00:00Z'}");
        row("folder: no name", "folder", "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa'}", "!name");
        row("folder: name not text", "folder", "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','name':5}", "!name");
        row("folder: malformed id", "folder", "{'id':'aaaa','name':'N'}", "!id");

        // Insights are strict: nothing is defaulted.
        row("insight: required fields only", "insight",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','kind':'k','finding':'f','status':'open','confidence':null}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','kind':'k','finding':'f','status':'open'}");
        row("insight: every field, integer confidence", "insight",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','kind':'k','signal':'sleep','area':'health','finding':'f'," "'action':'a','action_kind':'task','action_ref':'r','confidence':1,'state':'s','status':'shown'," "'logical_date':'2026-03-01','created_at':'2026-03-01T08:00:00Z'}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','kind':'k','signal':'sleep','area':'health','finding':'f'," "'action':'a','action_kind':'task','action_ref':'r','confidence':1,'state':'s','status':'shown'," "'logical_date':'2026-03-01','created_at':'2026-03-01T08:00:00Z'}");
        row("insight: no status", "insight", "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','kind':'k','finding':'f'}", "!status");
        row("insight: null status", "insight",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','kind':'k','finding':'f','status':null}", "!status");
        row("insight: confidence as text", "insight",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','kind':'k','finding':'f','status':'open','confidence':'0.8'}",
            "!confidence");
        row("insight: area as number", "insight",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','kind':'k','finding':'f','status':'open','area':3}", "!area");

        // Campaigns, enrolments and sends.
        row("campaign: null title", "campaign",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','key':'welcome','type':'drip','title':null,'active':true}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','key':'welcome','type':'drip','active':true}");
        row("campaign: no active", "campaign",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','key':'welcome','type':'drip'}", "!active");
        row("enrollment: four keys only", "enrollment",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','user_id':'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb'," "'campaign_id':'cccccccc-cccc-4ccc-8ccc-cccccccccccc','state':'active'}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','user_id':'BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB'," "'campaign_id':'CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC','state':'active'}");
        row("enrollment: every field", "enrollment",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','user_id':'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb'," "'campaign_id':'cccccccc-cccc-4ccc-8ccc-cccccccccccc','state':'snoozed','context':{'from':'onboarding','n':3,'x':null}," "'dedupe_key':'d','started_at':'2026-03-01T08:00:00+00:00','next_send_at':'2026-03-02T08:00:00Z'," "'last_step_index':2,'snoozed_until':'2026-03-03T08:00:00Z'}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','user_id':'BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB'," "'campaign_id':'CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC','state':'snoozed','context':{'from':'onboarding','n':3,'x':null}," "'dedupe_key':'d','started_at':'2026-03-01T08:00:00+00:00','next_send_at':'2026-03-02T08:00:00Z'," "'last_step_index':2,'snoozed_until':'2026-03-03T08:00:00Z'}");
        row("enrollment: unknown state", "enrollment",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','user_id':'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb'," "'campaign_id':'cccccccc-cccc-4ccc-8ccc-cccccccccccc','state':'Active'}", "!state");
        row("send: in-app channel", "send",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','enrollment_id':'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb'," "'user_id':'cccccccc-cccc-4ccc-8ccc-cccccccccccc','step_index':1,'channel':'in_app','opened':false,'acted':true}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','enrollment_id':'BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB'," "'user_id':'CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC','step_index':1,'channel':'in_app','opened':false,'acted':true}");
        row("send: case name as channel", "send",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','enrollment_id':'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb'," "'user_id':'cccccccc-cccc-4ccc-8ccc-cccccccccccc','step_index':1,'channel':'inApp','opened':false,'acted':true}",
            "!channel");

        // Area balances.
        row("balance: area and state only", "balance", "{'area':'health','state':'steady'}",
            "{'area':'health','state':'steady'}");
        row("balance: unknown state word kept", "balance", "{'area':'health','state':'thriving','score':4,'paths':{}}",
            "{'area':'health','state':'thriving','score':4,'paths':{}}");
        row("balance: null paths", "balance", "{'area':'a','state':'steady','paths':null,'since_days':3}",
            "{'area':'a','state':'steady','since_days':3}");
        row("balance: no state", "balance", "{'area':'health'}", "!state");
        row("balance: null state", "balance", "{'area':'health','state':null}", "!state");
        row("balance: day count as text", "balance", "{'area':'a','state':'steady','since_days':'3'}", "!since_days");
        row("balance: score as text", "balance", "{'area':'a','state':'steady','score':'4'}", "!score");

        // Metric filters keep what they do not interpret.
        row("filter: unknown member kept", "filter", "{'area':'health','done':true,'weekday':3}",
            "{'area':'health','done':true,'weekday':3}");
        row("filter: known member sent as null", "filter", "{'source':null}", "{'source':null}");
        row("filter: minimum as text", "filter", "{'min_value':'4'}", "!min_value");
        row("def: every field", "def",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','key':'runs','title':'Runs','tier':'core','area':'health'," "'goal_id':'g','source':'workouts','filter':{'mode':'run','min_value':2.5,'extra':[1]},'aggregate':'count'," "'field':'km','window':'week','direction':'target','target':3,'display':'number','origin':'user','active':false}",
            "{'id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','key':'runs','title':'Runs','tier':'core','area':'health'," "'goal_id':'g','source':'workouts','filter':{'mode':'run','min_value':2.5,'extra':[1]},'aggregate':'count'," "'field':'km','window':'week','direction':'target','target':3,'display':'number','origin':'user','active':false}");
        row("def: no active", "def",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','key':'k','title':'t','tier':'t','source':'s','aggregate':'a'," "'window':'w','direction':'d','display':'n','origin':'o'}", "!active");
        row("def: id not a UUID", "def",
            "{'id':'7','key':'k','title':'t','tier':'t','source':'s','aggregate':'a','window':'w','direction':'d'," "'display':'n','origin':'o','active':true}", "!id");
        row("def: bad filter fails the definition", "def",
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','key':'k','title':'t','tier':'t','source':'s','aggregate':'a'," "'window':'w','direction':'d','display':'n','origin':'o','active':true,'filter':{'min_value':'x'}}",
            "!filter.min_value");
        row("point: no value", "point", "{'period_start':'2026-03-01'}", "{'period_start':'2026-03-01'}");
        row("point: no period start", "point", "{'value':1}", "!period_start");
        row("series row", "seriesRow",
            "{'metric_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','period_start':'2026-03-01','value':71.5,'target':null}",
            "{'metric_id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','period_start':'2026-03-01','value':71.5}");
        row("series row: no metric", "seriesRow", "{'period_start':'2026-03-01'}", "!metric_id");
        row("metrics: no balance", "metrics", "{'metrics':[]}", "{'metrics':[],'balance':[]}");
        row("metrics: null balance", "metrics", "{'metrics':[],'balance':null,'generated_at':'g'}",
            "{'metrics':[],'balance':[],'generated_at':'g'}");
        row("metrics: balance as text", "metrics", "{'metrics':[],'balance':'x'}", "!balance");
        row("metrics: bad filter fails the answer", "metrics",
            "{'metrics':[{'points':[],'def':{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','key':'k','title':'t','tier':'t'," "'source':'s','aggregate':'a','window':'w','direction':'d','display':'n','origin':'o','active':true," "'filter':{'min_value':'x'}}}]}",
            "!metrics[0].def.filter.min_value");

        // The digest falls back field by field; its row is strict.
        row("digest: empty object", "digest", "{}",
            "{'v':2,'areas':[],'goals':[],'priorities_today':[],'memories_top':[],'patterns':[],'balance':[]," "'metrics_top':[],'open_loops':[]}");
        row("digest: damaged fields fall back alone", "digest",
            "{'v':'3','identity':4,'areas':['health',1],'goals':[{'title':'Run'},{'domain':'d'}]," "'patterns':[{'signal':'s','finding':'f','confidence':1}],'open_loops':{'ref':'r'}," "'rhythm':{'typical_wake':7}}",
            "{'v':2,'areas':[],'goals':[],'priorities_today':[],'memories_top':[]," "'patterns':[{'signal':'s','finding':'f','confidence':1}],'balance':[],'metrics_top':[],'open_loops':[]}");
        row("digest: every field", "digest",
            "{'v':3,'identity':'Runner','areas':['health'],'goals':[{'domain':'d','title':'Run','progress':0.5,'next':'n'}]," "'priorities_today':[{'task_id':'t','title':'p','why':'w'}],'memories_top':[{'kind':'k','text':'x','weight':2}]," "'patterns':[],'balance':[{'area':'health','state':'steady'}],'metrics_top':[{'key':'k','value':1.5}]," "'open_loops':[{'ref':'r','title':'t','stale_days':4}],'rhythm':{}}",
            "{'v':3,'identity':'Runner','areas':['health'],'goals':[{'domain':'d','title':'Run','progress':0.5,'next':'n'}]," "'priorities_today':[{'task_id':'t','title':'p','why':'w'}],'memories_top':[{'kind':'k','text':'x','weight':2}]," "'patterns':[],'balance':[{'area':'health','state':'steady'}],'metrics_top':[{'key':'k','value':1.5}]," "'open_loops':[{'ref':'r','title':'t','stale_days':4}],'rhythm':{}}");
        row("digest: stale days as text empties the open loops", "digest",
            "{'open_loops':[{'ref':'r','title':'t','stale_days':'3'}],'areas':['a']}",
            "{'v':2,'areas':['a'],'goals':[],'priorities_today':[],'memories_top':[],'patterns':[],'balance':[]," "'metrics_top':[],'open_loops':[]}");
        row("digest: not an object", "digest", "'{}'", "!");
        row("digest row: lower-case person", "digestRow",
            "{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','digest':{'v':2},'identity_line':'i'," "'open_loops':[{'ref':'r','title':'t'}],'patterns':[],'balance':[],'refreshed_at':'r'}",
            "{'user_id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','digest':{'v':2,'areas':[],'goals':[],'priorities_today':[]," "'memories_top':[],'patterns':[],'balance':[],'metrics_top':[],'open_loops':[]},'identity_line':'i'," "'open_loops':[{'ref':'r','title':'t'}],'patterns':[],'balance':[],'refreshed_at':'r'}");
        row("digest row: null open loops", "digestRow",
            "{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','digest':{},'open_loops':null,'patterns':[],'balance':[]}",
            "!open_loops");
        row("digest row: digest as text", "digestRow",
            "{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','digest':'{\\'v\\':2}','open_loops':[],'patterns':[],'balance':[]}",
            "!digest");
        row("digest row: bad balance element", "digestRow",
            "{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','digest':{},'open_loops':[],'patterns':[],'balance':[{'area':'a'}]}",
            "!balance[0].state");

        // Briefings fall back field by field; their elements are strict.
        row("briefing: empty object", "briefing", "{}",
            "{'v':1,'priorities':[],'task_groups':[],'tasks_total':0,'morning':[],'insights':[]}");
        row("briefing: damaged fields fall back alone", "briefing",
            "{'v':'2','greeting':5,'tasks_total':null,'priorities':[{'title':'a'},{'why':'no title'},{'title':'c'}]," "'task_groups':[{'count':2,'label':'Work'}],'open_loop':{'title':'t','stale_days':'3'}," "'balance_nudge':{'area':'a'},'highlight':[]}",
            "{'v':1,'priorities':[],'task_groups':[{'count':2,'label':'Work'}],'tasks_total':0,'morning':[],'insights':[]}");
        row("briefing: a group without count", "briefing", "{'v':3,'task_groups':[{'area':'a'}],'tasks_total':4}",
            "{'v':3,'priorities':[],'task_groups':[],'tasks_total':4,'morning':[],'insights':[]}");
        row("briefing: every field", "briefing",
            "{'v':2,'greeting':'Morning','identity_line':'Runner','priorities':[{'task_id':'t','title':'p','why':'w'}]," "'task_groups':[{'area':'a','label':'l','count':2}],'tasks_total':5,'morning':[{'title':'Standup','time':'9:00','prep':'notes'}]," "'insights':[{'finding':'f','action':'a','action_kind':'k'}],'balance_nudge':{'area':'a','state':'slipping'}," "'open_loop':{'ref':'r','title':'t','action':'a','stale_days':3},'highlight':{'kind':'k','title':'t','detail':'d'}}",
            "{'v':2,'greeting':'Morning','identity_line':'Runner','priorities':[{'task_id':'t','title':'p','why':'w'}]," "'task_groups':[{'area':'a','label':'l','count':2}],'tasks_total':5,'morning':[{'title':'Standup','time':'9:00','prep':'notes'}]," "'insights':[{'finding':'f','action':'a','action_kind':'k'}],'balance_nudge':{'area':'a','state':'slipping'}," "'open_loop':{'ref':'r','title':'t','action':'a','stale_days':3},'highlight':{'kind':'k','title':'t','detail':'d'}}");
        row("briefing: not an object", "briefing", "[]", "!");
        row("briefing row: empty brief, null push", "briefingRow",
            "{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','brief_date':'2026-03-01','brief':{},'push_sent':null,'model':7}",
            "{'user_id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','brief_date':'2026-03-01'," "'brief':{'v':1,'priorities':[],'task_groups':[],'tasks_total':0,'morning':[],'insights':[]},'push_sent':false}");
        row("briefing row: delivery facts", "briefingRow",
            "{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','brief_date':'2026-03-01','brief':{'greeting':'Hi'},'push_sent':true," "'delivered_at':'d','opened_at':'o','model':'m','generated_at':'g'}",
            "{'user_id':'AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA','brief_date':'2026-03-01'," "'brief':{'v':1,'greeting':'Hi','priorities':[],'task_groups':[],'tasks_total':0,'morning':[],'insights':[]}," "'push_sent':true,'delivered_at':'d','opened_at':'o','model':'m','generated_at':'g'}");
        row("briefing row: no person", "briefingRow", "{'brief_date':'2026-03-01','brief':{}}", "!user_id");
        row("briefing row: no date", "briefingRow", "{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','brief':{}}",
            "!brief_date");
        row("briefing row: brief as text", "briefingRow",
            "{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','brief_date':'2026-03-01','brief':'{\\'v\\':1}'}", "!brief");
    }

    void decoding()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const Recoded got = coders().at(record)(jsonOf(input.constData()));
        if (expected.startsWith('!')) {
            QVERIFY2(!got.written, got.written ? got.written->dump().c_str() : "");
            QCOMPARE(got.failurePath, QString::fromUtf8(expected.mid(1)));
            return;
        }
        QVERIFY2(got.written, qPrintable(got.failurePath));
        const json want = jsonOf(expected.constData());
        QVERIFY2(*got.written == want, got.written->dump().c_str());
        QVERIFY(got.stable);
    }

    void briefingReadRows_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("outcome"); // "row", "none" or "fails"
        QTest::newRow("brief present") << QByteArray("{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa'," "'brief_date':'2026-03-01','brief':{'v':1}}") << "row";
        QTest::newRow("empty brief") << QByteArray("{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa'," "'brief_date':'2026-03-01','brief':{}}") << "none";
        QTest::newRow("null brief, no person") << QByteArray("{'brief':null,'brief_date':5}") << "none";
        QTest::newRow("no brief") << QByteArray("{'user_id':'x'}") << "none";
        QTest::newRow("brief as text") << QByteArray("{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa'," "'brief_date':'2026-03-01','brief':'{\\'v\\':1}'}") << "fails";
        QTest::newRow("empty list as brief") << QByteArray("{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa'," "'brief_date':'2026-03-01','brief':[]}") << "fails";
        QTest::newRow("brief without a person") << QByteArray("{'brief_date':'2026-03-01','brief':{'v':1}}") << "fails";
        QTest::newRow("not an object") << QByteArray("[{'brief':{}}]") << "fails";
    }

    void briefingReadRows()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, outcome);
        const auto read = DailyBriefingReadRow::fromJson(jsonOf(input.constData()));
        QCOMPARE(read ? (read->row ? QStringLiteral("row") : QStringLiteral("none")) : QStringLiteral("fails"), outcome);
    }

    void retiredBodyFatTrend_data()
    {
        QTest::addColumn<QByteArray>("patch"); // merged into the retired definition; null removes a key
        QTest::addColumn<bool>("retired");
        const auto row = [](const char *name, const char *patch, bool retired) {
            QTest::newRow(name) << QByteArray(patch) << retired;
        };
        row("as created", "{}", true);
        row("inactive", "{'active':false}", true);
        row("fixed target", "{'target':70,'direction':'target'}", true);
        row("goal id a UUID", "{'goal_id':'BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB'}", true);
        row("target but lower is better", "{'target':70}", false);
        row("target direction without target", "{'direction':'target'}", false);
        row("goal id not a UUID", "{'goal_id':'none'}", false);
        row("other title", "{'title':'Weight trend'}", false);
        row("other key", "{'key':'weight'}", false);
        row("other tier", "{'tier':'core'}", false);
        row("other origin", "{'origin':'user'}", false);
        row("other source", "{'source':'meals'}", false);
        row("other aggregate", "{'aggregate':'sum'}", false);
        row("other window", "{'window':'rolling_30'}", false);
        row("other display", "{'display':'chart'}", false);
        row("no field", "{'field':null}", false);
        row("other field", "{'field':'lb'}", false);
        row("no filter", "{'filter':null}", false);
        row("filter with a member", "{'filter':{'area':'health'}}", false);
        row("filter with an unknown member", "{'filter':{'weekday':1}}", false);
    }

    void retiredBodyFatTrend()
    {
        QFETCH(QByteArray, patch);
        QFETCH(bool, retired);
        QCOMPARE(defWith(patch.constData()).isRetiredBodyFatTrend(), retired);
    }

    void retiredTrendNeedsAnEmptyFilterAndAFiniteTarget()
    {
        // A known member sent as null is kept, so the filter is not empty.
        MetricDef nullMember = defWith("{}");
        nullMember.filter = *MetricFilter::fromJson(jsonOf("{'source':null}"));
        QVERIFY(!nullMember.isRetiredBodyFatTrend());

        for (double target : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
            MetricDef def = defWith("{'direction':'target'}");
            def.target = target;
            QVERIFY(!def.isRetiredBodyFatTrend());
        }
    }

    void metricsAnswerDropsTheRetiredTrend()
    {
        const json retired = jsonOf(retiredDef);
        json inactive = retired;
        inactive["active"] = false;
        json kept = retired;
        kept["title"] = "Weight";
        const json answer = {{"metrics",
                              {{{"def", retired}, {"points", json::array()}},
                               {{"def", kept}, {"points", {{{"period_start", "2026-03-01"}, {"value", 70}}}}},
                               {{"def", inactive}, {"points", json::array()}}}}};
        const auto decoded = MetricsResponse::fromJson(answer);
        QVERIFY(decoded);
        QCOMPARE(decoded->metrics.size(), 1u);
        QCOMPARE(decoded->metrics[0].def.title, QStringLiteral("Weight"));

        // The constructor applies the same rule.
        const MetricView view{*MetricDef::fromJson(retired), {}, {}, {}, {}, {}};
        const MetricsResponse built({view, decoded->metrics[0]}, {}, std::nullopt);
        QCOMPARE(built.metrics.size(), 1u);
    }

    void filterBuiltInCodeWritesOnlyItsValues()
    {
        MetricFilter filter;
        QVERIFY(filter.toJson() == json::object());
        QVERIFY(filter.isEmpty());
        filter.area = QStringLiteral("health");
        filter.minValue = 2;
        QVERIFY(filter.toJson() == jsonOf("{'area':'health','min_value':2}"));

        // A cleared field is left out; a preserved member of the same key is overwritten
        // while the field holds a value.
        auto decoded = *MetricFilter::fromJson(jsonOf("{'mode':'run','area':null}"));
        decoded.mode.reset();
        decoded.area = QStringLiteral("work");
        QVERIFY2(decoded.toJson() == jsonOf("{'area':'work'}"), decoded.toJson().dump().c_str());
    }

    void areaBalanceStateReadsOnlyWireValues()
    {
        QCOMPARE(enumFromWire<AreaBalanceState>(QStringLiteral("no_data")), AreaBalanceState::noData);
        QVERIFY(!enumFromWire<AreaBalanceState>(QStringLiteral("noData")));
        QVERIFY(!enumFromWire<AreaBalanceState>(QStringLiteral("Steady")));
        QVERIFY(!Codec<AreaBalanceState>::decode(json("NO_DATA")));
        QCOMPARE(enumToWire(AreaBalanceState::noData), QStringLiteral("no_data"));
    }

    void equalityCoversEveryField()
    {
        const auto insight = *EngineInsight::fromJson(jsonOf(
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','kind':'k','finding':'f','status':'open','confidence':0.0}"));
        auto negative = insight;
        negative.confidence = -0.0;
        QVERIFY(insight == negative);
        QCOMPARE(qHash(insight), qHash(negative));
        auto notANumber = insight;
        notANumber.confidence = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!(notANumber == notANumber));

        const auto balance = *AreaBalance::fromJson(jsonOf("{'area':'health','state':'steady','score':0}"));
        auto other = balance;
        other.state = QStringLiteral("slipping");
        QCOMPARE(other.id(), balance.id());
        QVERIFY(!(other == balance));
        other = balance;
        other.score = -0.0;
        QVERIFY(other == balance);
        QCOMPARE(qHash(other), qHash(balance));

        const auto folder = *Folder::fromJson(jsonOf("{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','name':'N'}"));
        auto archived = folder;
        archived.archivedAt = QStringLiteral("2026-03-01T08:00:00Z");
        QVERIFY(!(archived == folder));
        QVERIFY(qHash(archived) != qHash(folder));

        const auto enrollment = *CampaignEnrollment::fromJson(jsonOf(
            "{'id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','user_id':'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb'," "'campaign_id':'cccccccc-cccc-4ccc-8ccc-cccccccccccc','state':'active','context':{'n':1}}"));
        auto otherContext = enrollment;
        otherContext.context = JSONObject{{QStringLiteral("n"), JSONValue(2)}};
        QVERIFY(!(otherContext == enrollment));

        const auto digest = *ContextDigest::fromJson(jsonOf("{'goals':[{'title':'a'},{'title':'b'}]}"));
        auto reordered = digest;
        std::swap(reordered.goals[0], reordered.goals[1]);
        QVERIFY(!(reordered == digest));

        const auto briefing = *DailyBriefingRow::fromJson(jsonOf(
            "{'user_id':'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa','brief_date':'2026-03-01','brief':{}}"));
        auto opened = briefing;
        opened.openedAt = QStringLiteral("2026-03-01T09:00:00Z");
        QVERIFY(!(opened == briefing));
        QCOMPARE(opened.id(), QStringLiteral("2026-03-01"));
    }
};

QTEST_GUILESS_MAIN(CoachingRecordsTest)
#include "tst_coaching_records.moc"
