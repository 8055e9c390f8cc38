// A record query: an expression such as `[POP] > 5000 And [NAME] <> ""`
// that decides which records of a table qualify. It is VBScript whatever
// the caller's language, run in a query host of its own whose one item is
// "Fields" over the table (without the shape); [NAME] reads the field NAME
// of the record the Fields object is on. The expression is compiled once,
// as the value of one function called for each record. The expressions
// nearly every search uses (fields compared with literals or with fields of
// their kind, joined by And, Or and Not) are also planned, and the plan reads
// the record's bytes directly with the language's rules.
#pragma once

#include <memory>

#include "platform/com/com.h"
#include "script/data/script_recordset_files.h"

class CScriptHost;
class CScriptFields;

class CRecordQuery {
public:
    CRecordQuery();
    ~CRecordQuery();
    CRecordQuery(const CRecordQuery&) = delete;
    CRecordQuery& operator=(const CRecordQuery&) = delete;

    // Compiles the expression over the Fields object; a failure is the
    // engine's error, raised for the caller.
    HRESULT Compile(WStringView expression, CScriptFields* fields);
    // Whether the current record qualifies: its value converts to a true
    // Boolean (Null, Empty and a failed conversion do not). An evaluation
    // error is raised for the caller; the search should stop there.
    HRESULT Qualifies(bool* qualifies);

private:
    class Plan;
    ComPtr<IDispatch> m_fields;
    RecordsetFilesPtr m_files;
    std::unique_ptr<Plan> m_plan;  // null: the engine evaluates every record
    int m_untilPoll = 0;           // planned records until the script watch is asked
    std::unique_ptr<CScriptHost> m_host;
    WString m_query;
    IDispatch* m_global = nullptr;  // the host's, not counted
    DISPID m_queryId = 0;
};
