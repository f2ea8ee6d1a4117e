// /rest/v1: the three tables and the four procedures, as PostgREST answers them, each caller limited to their rows.
#include "rest_api.h"

#include "core/backend/function_contract.h"
#include "core/text/json_text.h"
#include "database.h"
#include "jwt.h"
#include "server_context.h"
#include "tables.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace sw::server {

namespace {

// An error on its way to the client: an HTTP status, and four fields that `sendError` writes as
// the JSON body. Details and hint default to null and are still written, so the body has the same
// keys for each error.
struct RestError
{
    int status;
    std::string code;
    std::string message;
    Json details = nullptr;
    Json hint = nullptr;
};

void sendError(const std::shared_ptr<HttpExchange>& exchange, const RestError& e)
{
    sendJson(exchange, e.status, {{"code", e.code}, {"message", e.message}, {"details", e.details}, {"hint", e.hint}});
}

// One condition from the query string. `value` is empty exactly when `isNull` is set, and such a
// filter takes no placeholder; `appendWhere` and `bindWhere` both count on that.
struct Filter
{
    const ColumnDef* column;
    // Goes into the SQL text as it is, so it has to come from the fixed list in `parseFilter` and
    // not from the request.
    std::string op; ///< SQL operator
    std::optional<std::string> value;
    bool isNull = false;
};

struct OrderTerm
{
    const ColumnDef* column;
    bool descending;
    // Empty when the request names no null placement; `select` then derives it from the direction.
    std::optional<bool> nullsFirst;
};

/// A value as SQLite keeps it for `column`, or an error text.
std::optional<std::string>
storedValue(const ColumnDef& column, const Json& value, std::string& error, std::optional<std::int64_t>& integer)
{
    // The result comes back in two ways. Text is returned directly; for integers and booleans
    // `integer` is filled and the returned string is an empty placeholder. An empty optional means
    // failure, with the reason in `error`.
    integer.reset();
    switch (column.kind) {
    case ColumnKind::text:
    case ColumnKind::uuid:
    case ColumnKind::timestamp:
        // The three kinds accept any string; the format of a uuid or timestamp is not checked
        // here.
        if (!value.is_string()) {
            error = "invalid input syntax for type text: " + value.dump();
            return std::nullopt;
        }
        return value.get<std::string>();
    case ColumnKind::integer:
        // A number written with a fraction is refused even when it is whole: 3 passes and 3.0 does
        // not.
        if (!value.is_number_integer()) {
            error = "invalid input syntax for type integer: " + value.dump();
            return std::nullopt;
        }
        integer = value.get<std::int64_t>();
        return std::string();
    case ColumnKind::boolean:
        if (!value.is_boolean()) {
            error = "invalid input syntax for type boolean: " + value.dump();
            return std::nullopt;
        }
        integer = value.get<bool>() ? 1 : 0;
        return std::string();
    case ColumnKind::json:
        // Any JSON value is accepted and kept as compact text. A JSON null does not get this far,
        // since `bindValue` stores it as SQL NULL.
        return value.dump();
    }
    return std::nullopt;
}

// Handles one request and is then thrown away. `run` picks the route, `parseQuery` fills the
// members below, and one of `select`, `insert`, `update` or `remove` builds its SQL from them;
// functions go to `procedure` instead. When a parsing helper, `body`, `objectBody` or `bindValue`
// reports failure, it has already sent the error, so its caller has to return without answering
// again.
class RestExchange
{
public:
    RestExchange(ServerContext& server,
                 const HttpRequest& request,
                 const std::shared_ptr<HttpExchange>& exchange,
                 const Caller& caller)
        : _server(server)
        , _db(server.database())
        , _request(request)
        , _exchange(exchange)
        , _caller(caller)
    {}

    void run()
    {
        // An absent header passes, and so does "public"; both headers are checked whatever the
        // method.
        for (const char* header : {"accept-profile", "content-profile"}) {
            const QByteArray profile = _request.header(header);
            if (!profile.isEmpty() && profile != "public") {
                sendError(_exchange, {406, "PGRST106", "The schema must be one of the following: public"});
                return;
            }
        }
        const QString route = _request.path.mid(QStringLiteral("/rest/v1/").size());
        // Functions branch off before the table lookup, so `_table` stays null for them and the
        // query string is not read as filters.
        if (route.startsWith(QLatin1String("rpc/"))) {
            if (_request.method != "POST" && _request.method != "GET") {
                sendError(_exchange, {405, "PGRST101", "Only GET and POST are allowed for functions"});
                return;
            }
            procedure(route.mid(4).toStdString());
            return;
        }
        _table = findTable(route.toStdString());
        if (_table == nullptr || route.contains(QLatin1Char('/'))) {
            sendError(
                _exchange,
                {404, "PGRST205", "Could not find the table 'public." + route.toStdString() + "' in the schema cache"});
            return;
        }
        // Runs before the method is looked at, so a bad filter or column is refused on a POST as
        // well as on a GET.
        if (!parseQuery()) {
            return;
        }
        const QByteArray& method = _request.method;
        if (method == "GET" || method == "HEAD") {
            select();
        } else if (method == "POST") {
            insert();
        } else if (method == "PATCH") {
            update();
        } else if (method == "DELETE") {
            remove();
        } else {
            sendError(_exchange, {405, "PGRST117", "Unsupported HTTP method: " + method.toStdString()});
        }
    }

private:
    // Any role other than this one is treated as anonymous by the methods below.
    bool signedIn() const { return _caller.role == "authenticated"; }

    bool wantsSingle() const { return _request.header("accept").contains("application/vnd.pgrst.object+json"); }

    bool wantsRows() const { return _request.header("prefer").contains("return=representation"); }

    RestError unknownColumn(const std::string& name) const
    {
        return {400, "42703", "column " + std::string(_table->name) + "." + name + " does not exist"};
    }

    // The reserved names are taken first and any other key is read as a column filter. A column
    // that shares a reserved name therefore cannot be filtered on.
    bool parseQuery()
    {
        for (const auto& [key, value] : _request.query) {
            const std::string k = key.toStdString();
            const std::string v = value.toStdString();
            if (k == "select") {
                if (!parseSelect(v)) {
                    return false;
                }
            } else if (k == "order") {
                if (!parseOrder(v)) {
                    return false;
                }
            } else if (k == "limit" || k == "offset") {
                bool ok = false;
                const long long n = value.toLongLong(&ok);
                // Negative numbers, empty text and text that is not a number are refused; 0 is
                // valid.
                if (!ok || n < 0) {
                    sendError(_exchange, {400, "PGRST100", "\"failed to parse " + k + " parameter (" + v + ")\""});
                    return false;
                }
                (k == "limit" ? _limit : _offset) = n;
            } else if (k == "columns" || k == "apikey") {
                // Accepted and ignored. Without this branch they would be looked up as columns and
                // refused.
                continue;
            } else if (!parseFilter(k, v)) {
                return false;
            }
        }
        // A request without `select`, or with an empty one, gets all columns, so the lists built
        // later are never empty.
        if (_selected.empty()) {
            for (const ColumnDef& c : _table->columns) {
                _selected.push_back(&c);
            }
        }
        return true;
    }

    bool parseSelect(const std::string& text)
    {
        _selected.clear();
        std::string item;
        // Finishes the item collected so far. Empty items are skipped, so "id,,created_at" and a
        // trailing comma are harmless.
        auto flush = [&]() -> bool {
            if (item.empty()) {
                return true;
            }
            if (item == "*") {
                // The star adds the columns without looking for repeats, so "*,id" lists `id`
                // twice.
                for (const ColumnDef& c : _table->columns) {
                    _selected.push_back(&c);
                }
            } else if (const ColumnDef* c = _table->column(item)) {
                // What is kept is the table's own definition, so the SQL later gets the name from
                // there and not the client's text.
                _selected.push_back(c);
            } else {
                // Brackets, colons and exclamation marks belong to select syntax that is not
                // supported here, so "a(b)" is reported as a parse failure, while a plain unknown
                // name is reported as a missing column.
                sendError(_exchange,
                          item.find_first_of("():!") != std::string::npos
                              ? RestError{400, "PGRST100", "\"failed to parse select parameter (" + text + ")\""}
                              : unknownColumn(item));
                return false;
            }
            item.clear();
            return true;
        };
        for (char c : text) {
            if (c == ',') {
                if (!flush()) {
                    return false;
                }
            } else if (c != ' ' && c != '\n' && c != '\t') {
                // Blanks are dropped wherever they stand, even inside a name: "i d" is read as
                // "id".
                item += c;
            }
        }
        // The last item has no comma after it and still has to be handled.
        return flush();
    }

    bool parseOrder(const std::string& text)
    {
        std::size_t from = 0;
        // For "created_at.desc.nullslast,id" the first pass yields `created_at`, descending, nulls
        // last, and the second yields `id` with the defaults. The comparison includes the end of
        // the text, so an empty value or a trailing comma gives one more, empty term, which is
        // looked up as a column like the others.
        while (from <= text.size()) {
            const std::size_t comma = text.find(',', from);
            const std::string term = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            std::vector<std::string> parts;
            std::size_t p = 0;
            while (true) {
                const std::size_t dot = term.find('.', p);
                parts.push_back(term.substr(p, dot == std::string::npos ? std::string::npos : dot - p));
                if (dot == std::string::npos) {
                    break;
                }
                p = dot + 1;
            }
            const ColumnDef* column = _table->column(parts[0]);
            if (column == nullptr) {
                sendError(_exchange, unknownColumn(parts[0]));
                return false;
            }
            OrderTerm o{column, false, std::nullopt};
            // The words after the column may come in either order, and a later one overrides an
            // earlier one of the same sort.
            for (std::size_t i = 1; i < parts.size(); ++i) {
                if (parts[i] == "asc" || parts[i] == "desc") {
                    o.descending = parts[i] == "desc";
                } else if (parts[i] == "nullsfirst" || parts[i] == "nullslast") {
                    o.nullsFirst = parts[i] == "nullsfirst";
                } else {
                    sendError(_exchange, {400, "PGRST100", "\"failed to parse order (" + text + ")\""});
                    return false;
                }
            }
            _order.push_back(o);
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
        return true;
    }

    bool parseFilter(const std::string& key, const std::string& value)
    {
        const ColumnDef* column = _table->column(key);
        if (column == nullptr) {
            sendError(_exchange, unknownColumn(key));
            return false;
        }
        // The dot is part of each prefix, so "gte.5" does not match "gt." although both start with
        // the same two letters. The right-hand texts are the only operators that reach the SQL.
        static const std::pair<std::string_view, std::string_view> operators[] = {
            {"eq.", "="},
            {"neq.", "<>"},
            {"gt.", ">"},
            {"gte.", ">="},
            {"lt.", "<"},
            {"lte.", "<="},
            {"is.", "IS"},
        };
        for (const auto& [prefix, op] : operators) {
            if (!value.starts_with(prefix)) {
                continue;
            }
            // The operand may be empty: "eq." compares with an empty string.
            const std::string operand = value.substr(prefix.size());
            if (op == "IS") {
                if (operand != "null") {
                    // Leaves the loop for the error below, so "is.true" is refused just like an
                    // unknown operator.
                    break;
                }
                _filters.push_back({column, "IS", std::nullopt, true});
                return true;
            }
            _filters.push_back({column, std::string(op), operand, false});
            return true;
        }
        sendError(_exchange, {400, "PGRST100", "\"failed to parse filter (" + value + ")\" (line 1, column 1)"});
        return false;
    }

    /// " WHERE owner = ?1 AND ..." with the values bound later by bindWhere, starting at `first`.
    std::string whereClause(int first) const
    {
        std::string sql;
        appendWhere(sql, first);
        return sql;
    }

    // The owner condition is written first and joined to the rest with AND, so filters can narrow
    // the caller's rows but never reach another user's. With `first` 3 and the filters "feedback
    // is null" and "id equals x", the result is " WHERE user_id = ?3 AND feedback IS NULL AND id =
    // ?4".
    void appendWhere(std::string& sql, int first) const
    {
        ((sql += " WHERE ") += _table->ownerColumn) += " = ?";
        sql += std::to_string(first);
        int n = first + 1;
        for (const Filter& f : _filters) {
            ((sql += " AND ") += f.column->name) += ' ';
            if (f.isNull) {
                // Takes no number, so the next filter uses the one this filter would have had.
                sql += "IS NULL";
            } else {
                ((sql += f.op) += " ?") += std::to_string(n++);
            }
        }
    }

    // Has to walk the filters in the same order as `appendWhere` and get the same `first`;
    // otherwise values land on the wrong placeholders.
    void bindWhere(Statement& s, int first) const
    {
        s.bind(first, _caller.userId);
        int n = first + 1;
        for (const Filter& f : _filters) {
            if (f.isNull) {
                continue;
            }
            if (f.column->kind == ColumnKind::integer || f.column->kind == ColumnKind::boolean) {
                // Text that is not a number compares as 0 (no row of ours has it).
                const QString text = QString::fromStdString(*f.value);
                // For a boolean column "true" becomes 1 and any other text 0, the same numbers
                // that `storedValue` produces.
                const long long number =
                    f.column->kind == ColumnKind::boolean ? (text == QLatin1String("true") ? 1 : 0) : text.toLongLong();
                s.bind(n++, static_cast<std::int64_t>(number));
            } else {
                s.bind(n++, *f.value);
            }
        }
    }

    std::string columnList(const std::vector<const ColumnDef*>& columns) const
    {
        std::string sql;
        appendColumns(sql, columns);
        return sql;
    }

    static void appendColumns(std::string& sql, const std::vector<const ColumnDef*>& columns)
    {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) {
                sql += ", ";
            }
            sql += columns[i]->name;
        }
    }

    /// Answers rows as PostgREST does: an array, or one object under the single-object Accept header.
    void answerRows(int status, const Json& rows)
    {
        // Invalid UTF-8 in stored text is replaced, so that one bad value does not turn the answer
        // into an exception.
        answerRows(status, rows.dump(-1, ' ', false, Json::error_handler_t::replace), rows.size());
    }

    /// The same for rows already written as a compact JSON array of `count` objects.
    void answerRows(int status, const std::string& array, std::size_t count)
    {
        if (wantsSingle()) {
            // Under the single-object header, no row is as much an error as two.
            if (count != 1) {
                sendError(_exchange,
                          {406,
                           "PGRST116",
                           "Cannot coerce the result to a single JSON object",
                           "The result contains " + std::to_string(count) + " rows"});
                return;
            }
            // Cuts off the first and last character, so `[{"id":"a"}]` becomes `{"id":"a"}`. That
            // works only because the array is compact, with nothing outside its brackets.
            sendJsonText(_exchange, status, QByteArray(array.data() + 1, static_cast<qsizetype>(array.size()) - 2));
            return;
        }
        const std::string range = count == 0 ? "*/*" : "0-" + std::to_string(count - 1) + "/*";
        sendJsonText(
            _exchange, status, QByteArray::fromStdString(array), {{"Content-Range", QByteArray::fromStdString(range)}});
    }

    void select()
    {
        if (!signedIn()) {
            answerRows(200, Json::array()); // the anonymous key alone sees no row
            return;
        }
        std::string sql;
        sql.reserve(512);
        sql += "SELECT ";
        appendColumns(sql, _selected);
        (sql += " FROM ") += _table->name;
        // The numbering starts at 1 because nothing before the WHERE clause takes a placeholder;
        // `bindWhere` below starts at the same number.
        appendWhere(sql, 1);
        if (!_order.empty()) {
            sql += " ORDER BY ";
            for (std::size_t i = 0; i < _order.size(); ++i) {
                const OrderTerm& o = _order[i];
                // Ascending puts nulls last and descending puts them first. SQLite's own defaults
                // are the other way round, so the placement is written out for each term.
                const bool nullsFirst = o.nullsFirst.value_or(o.descending); // PostgreSQL's defaults
                sql += (i ? ", " : "") + std::string(o.column->name) + (o.descending ? " DESC" : " ASC")
                       + (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
            }
        }
        if (_limit || _offset) {
            // SQLite has no OFFSET without LIMIT, and a limit of -1 means none: an offset of 20
            // alone becomes " LIMIT -1 OFFSET 20".
            sql += " LIMIT " + std::to_string(_limit.value_or(-1)) + " OFFSET " + std::to_string(_offset.value_or(0));
        }
        Statement s = _db.prepare(sql);
        bindWhere(s, 1);
        // Written straight from the statement: reads are the busiest requests, and a tree per row costs more than
        // the query.
        std::string array = "[";
        std::size_t count = 0;
        while (s.step()) {
            if (count++ > 0) {
                array += ',';
            }
            appendRowJson(array, s, _selected);
        }
        array += ']';
        answerRows(200, array, count);
    }

    /// The ids of the caller's rows that the filters select, before a change.
    std::vector<std::string> matchingIds()
    {
        // The ids have to be taken beforehand because a change can undo its own filter: after
        // setting `feedback` from "good" to "bad", the filter "eq.good" no longer finds the row.
        Statement s = _db.prepare("SELECT id FROM " + std::string(_table->name) + whereClause(1));
        bindWhere(s, 1);
        std::vector<std::string> ids;
        while (s.step()) {
            ids.push_back(s.text(0));
        }
        return ids;
    }

    // Returns the rows in the order of `ids` and skips those that no longer exist. The query has
    // no owner condition, so the ids have to come from `matchingIds` or from rows the caller has
    // just inserted.
    Json rowsById(const std::vector<std::string>& ids)
    {
        Json rows = Json::array();
        for (const std::string& id : ids) {
            Statement s = _db.prepare("SELECT " + columnList(_selected) + " FROM " + std::string(_table->name)
                                      + " WHERE id = ?1");
            s.bind(1, id);
            if (s.step()) {
                rows.push_back(rowToJson(s, _selected));
            }
        }
        return rows;
    }

    std::optional<Json> body()
    {
        Json json = parseOutsideJson(
            std::string_view(_request.body.constData(), static_cast<std::size_t>(_request.body.size())));
        if (json.is_discarded()) {
            sendError(_exchange, {400, "PGRST102", "Empty or invalid json"});
            return std::nullopt;
        }
        return json;
    }

    /// The body as a JSON object; nullopt after answering the error.
    std::optional<Json> objectBody()
    {
        std::optional<Json> json = body();
        // Arrays and plain values get the same error as unreadable text. A body that failed to
        // parse was already answered in `body`, and its empty result passes straight through.
        if (json && !json->is_object()) {
            sendError(_exchange, {400, "PGRST102", "Empty or invalid json"});
            return std::nullopt;
        }
        return json;
    }

    RestError permissionDenied() const
    {
        // 403 tells a signed-in caller that the right is missing; 401 tells an anonymous one that
        // signing in comes first.
        return {signedIn() ? 403 : 401, "42501", "permission denied for table " + std::string(_table->name)};
    }

    RestError policyViolation() const
    {
        return {signedIn() ? 403 : 401,
                "42501",
                "new row violates row-level security policy for table \"" + std::string(_table->name) + "\""};
    }

    /// Maps a refused statement to PostgREST's answer.
    RestError fromDatabase(const DatabaseError& e) const
    {
        const std::string what = e.what();
        // Recognised by its wording and before the codes, so this text has to stay equal to the
        // one the database raises.
        if (what.find("Maximum 3 projects allowed.") != std::string::npos) {
            return {400, "P0001", "Maximum 3 projects allowed."};
        }
        // These are SQLite's extended result codes. The plain constraint code would not tell the
        // cases apart and would end in the default branch.
        switch (e.code) {
        case SQLITE_CONSTRAINT_NOTNULL:
            return {400, "23502", "null value violates not-null constraint", what};
        case SQLITE_CONSTRAINT_CHECK:
            return {400, "23514", "new row violates check constraint", what};
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            return {409, "23505", "duplicate key value violates unique constraint", what};
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return {409, "23503", "insert or update violates foreign key constraint", what};
        default:
            // Other failures are not about the submitted row, so they leave `handle` as an
            // exception and no answer is sent here.
            throw e;
        }
    }

    /// Checks the columns a user sets; the error to answer, if any.
    std::optional<RestError> checkWritable(const Json& row, bool inserting) const
    {
        // Stops at the first column that fails. `insert` and `update` put the names of the body's
        // keys straight into their SQL, so this check has to come first: it limits them to names
        // the table knows.
        for (const auto& [name, value] : row.items()) {
            const ColumnDef* c = _table->column(name);
            if (c == nullptr) {
                return RestError{400,
                                 "PGRST204",
                                 "Could not find the '" + name + "' column of '" + std::string(_table->name)
                                     + "' in the schema cache"};
            }
            if (!c->userWritable) {
                return permissionDenied();
            }
            // The owner may be sent, but only as the caller's own id. On an insert another id is a
            // row the caller may not create; on an update it would give the row away.
            if (c->name == _table->ownerColumn && !(value.is_string() && value.get<std::string>() == _caller.userId)) {
                return inserting ? policyViolation() : permissionDenied();
            }
            // The app clears its reward notice by setting the counter to 0; raising it is for the server alone.
            if (c->name == "pending_feedback_rewards" && !(value.is_number_integer() && value.get<long long>() == 0)) {
                return permissionDenied();
            }
            // A limit of 0 means the column has none.
            if (c->maxBytes > 0) {
                // Strings are measured without quotes or escapes, other values as compact JSON.
                // The count is in bytes, so "é" counts as 2.
                const std::size_t size = value.is_string()
                                             ? value.get_ref<const std::string&>().size()
                                             : value.dump(-1, ' ', false, Json::error_handler_t::replace).size();
                if (size > c->maxBytes) {
                    return c->kind == ColumnKind::json
                               ? RestError{400,
                                           "23514",
                                           "new row for relation \"" + std::string(_table->name)
                                               + "\" violates check constraint \"" + std::string(c->name) + "_size\""}
                               : RestError{400,
                                           "22001",
                                           "value too long for type character varying(" + std::to_string(c->maxBytes)
                                               + ")"};
                }
            }
            // Comes last, after the size check, so an overlong value is reported as too long and
            // not as a forbidden one.
            if (const std::optional<RestError> refused = checkValue(*c, value)) {
                return refused;
            }
        }
        return std::nullopt;
    }

    /// The values a column allows beyond its type.
    std::optional<RestError> checkValue(const ColumnDef& column, const Json& value) const
    {
        // Strings alone are judged. A null passes, which lets the user clear the field, and other
        // types are left to `storedValue`. The type test has to stay first, because `get_ref`
        // throws on a value that is not a string.
        const bool refused = value.is_string()
                             && ((column.name == "feedback" && value != "good" && value != "bad")
                                 || (column.name == "feedback_category"
                                     && !backend::isFeedbackCategory(value.get_ref<const std::string&>())));
        if (refused) {
            return RestError{400,
                             "23514",
                             "new row for relation \"" + std::string(_table->name) + "\" violates check constraint \""
                                 + std::string(column.name) + "_check\""};
        }
        return std::nullopt;
    }

    void insert()
    {
        if (!_table->userInserts) {
            // Generations are recorded by the backend alone.
            sendError(_exchange, permissionDenied());
            return;
        }
        if (!signedIn()) {
            sendError(_exchange, policyViolation());
            return;
        }
        std::optional<Json> json = body();
        if (!json) {
            return;
        }
        // A single object is treated as a list of one, so both forms of the body share the loop
        // below.
        Json rows = json->is_array() ? *json : Json::array({*json});
        std::vector<std::string> ids;
        try {
            // Covers all the rows: the early returns inside the loop leave before `commit`, which
            // is reached only when the last row has gone in.
            Database::Transaction transaction(_db);
            for (Json& row : rows) {
                if (!row.is_object()) {
                    sendError(_exchange, {400, "PGRST102", "All object keys must match"});
                    return;
                }
                // Filled in before the check, so a row without an owner belongs to the caller,
                // while a row that names another user is still refused.
                if (!row.contains(std::string(_table->ownerColumn))) {
                    row[std::string(_table->ownerColumn)] = _caller.userId;
                }
                if (const std::optional<RestError> refused = checkWritable(row, true)) {
                    sendError(_exchange, *refused);
                    return;
                }
                // The id and the creation time are made here and take ?1 and ?2, so the row's own
                // values start at ?3. A row with two keys ends with "?1, ?2, ?3, ?4".
                const std::string id = randomUuid();
                std::string columns = "id, created_at";
                std::string places = "?1, ?2";
                int n = 3;
                for (const auto& [name, value] : row.items()) {
                    columns += ", " + name;
                    places += ", ?" + std::to_string(n++);
                }
                Statement s = _db.prepare("INSERT INTO " + std::string(_table->name) + " (" + columns + ") VALUES ("
                                          + places + ")");
                s.bind(1, id).bind(2, timestamp());
                // The counter starts again because this loop repeats the walk above. The row must
                // not change between the two, or names and values no longer line up.
                n = 3;
                for (const auto& [name, value] : row.items()) {
                    if (!bindValue(s, n++, *_table->column(name), value)) {
                        return;
                    }
                }
                s.run();
                ids.push_back(id);
            }
            transaction.commit();
        } catch (const DatabaseError& e) {
            sendError(_exchange, fromDatabase(e));
            return;
        }
        // The rows are read back after the commit, so the answer also shows values the client did
        // not send, such as the id.
        if (wantsRows()) {
            answerRows(201, rowsById(ids));
        } else {
            _exchange->respond(201, {{"Access-Control-Allow-Origin", "*"}}, {});
        }
    }

    bool bindValue(Statement& s, int index, const ColumnDef& column, const Json& value)
    {
        // Null is handled before the column's type is considered; whether the column allows it is
        // left to the database's constraints.
        if (value.is_null()) {
            s.bindNull(index);
            return true;
        }
        std::string error;
        std::optional<std::int64_t> integer;
        const std::optional<std::string> stored = storedValue(column, value, error, integer);
        if (!stored) {
            sendError(_exchange, {400, "22P02", error});
            return false;
        }
        // A filled `integer` takes precedence, because `stored` is then only a placeholder.
        if (integer) {
            s.bind(index, *integer);
        } else {
            s.bind(index, std::string_view(*stored));
        }
        return true;
    }

    void update()
    {
        if (!signedIn()) {
            sendError(_exchange, permissionDenied());
            return;
        }
        std::optional<Json> json = objectBody();
        if (!json) {
            return;
        }
        // Done before the transaction is opened, so a refused body touches nothing, and it is
        // refused even when the filters match no row.
        if (const std::optional<RestError> refused = checkWritable(*json, false)) {
            sendError(_exchange, *refused);
            return;
        }
        std::vector<std::string> ids;
        try {
            Database::Transaction transaction(_db);
            // Read inside the transaction, so the ids and the UPDATE below refer to the same state
            // of the table.
            ids = matchingIds();
            // An empty body would leave SET without any assignment, which is not valid SQL. With
            // nothing to change or no row matched the statement is skipped, and the request still
            // succeeds.
            if (!json->empty() && !ids.empty()) {
                std::string sets;
                int n = 1;
                for (const auto& [name, value] : json->items()) {
                    // A body with the keys `a` and `b` gives "a = ?1, b = ?2" and leaves `n` at 3,
                    // where the WHERE clause goes on counting.
                    sets += (sets.empty() ? "" : ", ") + name + " = ?" + std::to_string(n++);
                }
                Statement s = _db.prepare("UPDATE " + std::string(_table->name) + " SET " + sets + whereClause(n));
                int i = 1;
                for (const auto& [name, value] : json->items()) {
                    if (!bindValue(s, i++, *_table->column(name), value)) {
                        return;
                    }
                }
                // `n` still holds the number given to `whereClause`; the values of the body fill
                // the places before it.
                bindWhere(s, n);
                s.run();
            }
            transaction.commit();
        } catch (const DatabaseError& e) {
            sendError(_exchange, fromDatabase(e));
            return;
        }
        // Announced after the commit, so whoever reads the profile in response finds the new
        // values. The id of a profile row is also the id of its user, which is why it can be
        // passed on directly.
        if (_table->name == "profiles") {
            for (const std::string& id : ids) {
                _server.profileChanged(id);
            }
        }
        if (wantsRows()) {
            answerRows(200, rowsById(ids));
        } else {
            _exchange->respond(204, {{"Access-Control-Allow-Origin", "*"}}, {});
        }
    }

    void remove()
    {
        if (!signedIn()) {
            sendError(_exchange, permissionDenied());
            return;
        }
        if (_table->name == "profiles") {
            // A profile goes with its account (delete_user_account), never alone.
            sendError(_exchange, permissionDenied());
            return;
        }
        Json rows = Json::array();
        std::vector<std::string> ids = matchingIds();
        // Read before the DELETE, since the rows cannot be fetched afterwards.
        if (wantsRows()) {
            rows = rowsById(ids);
        }
        Statement s = _db.prepare("DELETE FROM " + std::string(_table->name) + whereClause(1));
        bindWhere(s, 1);
        s.run();
        if (wantsRows()) {
            answerRows(200, rows);
        } else {
            _exchange->respond(204, {{"Access-Control-Allow-Origin", "*"}}, {});
        }
    }

    // ---- procedures ----

    void procedure(const std::string& name)
    {
        // Arguments come from the JSON body of a POST, or from the query string for a GET and for
        // a POST without a body. Values from the query string are always strings.
        Json args = Json::object();
        if (_request.method == "POST" && !_request.body.isEmpty()) {
            std::optional<Json> json = objectBody();
            if (!json) {
                return;
            }
            args = *json;
        } else {
            for (const auto& [key, value] : _request.query) {
                // The key that identifies the client is not an argument; counted as one, it would
                // make the signature check fail.
                if (key != QLatin1String("apikey")) {
                    args[key.toStdString()] = value.toStdString();
                }
            }
        }
        // The parameter names have to be listed in alphabetical order, because they are compared
        // with a sorted list. A call may give `p_generation_id` before `p_feedback` and still
        // match.
        static const std::map<std::string, std::vector<std::string>> signatures = {
            {"update_profile_locale", {"p_locale"}},
            {"update_generation_feedback", {"p_feedback", "p_generation_id"}},
            {"export_user_data", {"p_user_id"}},
            {"delete_user_account", {"p_user_id"}},
        };
        std::vector<std::string> given;
        for (const auto& [key, value] : args.items()) {
            given.push_back(key);
        }
        std::sort(given.begin(), given.end());
        const auto it = signatures.find(name);
        // A missing, extra or misspelt argument counts as an unknown function, and the error lists
        // the names that were given.
        if (it == signatures.end() || it->second != given) {
            std::string list;
            for (const std::string& g : given) {
                list += (list.empty() ? "" : ", ") + g;
            }
            sendError(_exchange,
                      {404,
                       "PGRST202",
                       "Could not find the function public." + name + "(" + list + ") in the schema cache",
                       "Searched for the function public." + name
                           + " with the given parameters, but no matches were found in the schema cache."});
            return;
        }
        // Comes after the lookup, so an anonymous caller gets 404 for an unknown function and 401
        // for an existing one.
        if (!signedIn()) {
            sendError(_exchange, {401, "42501", "permission denied for function " + name});
            return;
        }
        // From here on `text` can read any argument of the matched signature without a type error.
        for (const auto& [key, value] : args.items()) {
            if (!value.is_string()) {
                sendError(_exchange, {400, "22P02", "invalid input syntax for type text: " + value.dump()});
                return;
            }
        }
        auto text = [&](const char* key) { return args[key].get<std::string>(); };
        if (name == "update_profile_locale") {
            const std::string locale = text("p_locale");
            // The length is counted in bytes: 1 to 16 are accepted, and the content itself is not
            // checked.
            if (locale.empty() || locale.size() > 16) {
                sendError(_exchange, {400, "P0001", "invalid locale"});
                return;
            }
            _db.prepare("UPDATE profiles SET locale = ?1 WHERE id = ?2").bind(1, locale).bind(2, _caller.userId).run();
            // Comes after the update, so the announcement finds the new locale in the row.
            _server.profileChanged(_caller.userId);
            _exchange->respond(204, {{"Access-Control-Allow-Origin", "*"}}, {});
        } else if (name == "update_generation_feedback") {
            const std::string feedback = text("p_feedback");
            if (feedback != "good" && feedback != "bad") {
                sendError(_exchange, {400, "P0001", "feedback must be good or bad"});
                return;
            }
            // The owner is part of the condition, so an id that is unknown or belongs to someone
            // else changes no row and is still answered 204.
            _db.prepare("UPDATE generations SET feedback = ?1 WHERE id = ?2 AND user_id = ?3")
                .bind(1, feedback)
                .bind(2, text("p_generation_id"))
                .bind(3, _caller.userId)
                .run();
            _exchange->respond(204, {{"Access-Control-Allow-Origin", "*"}}, {});
        } else if (text("p_user_id") != _caller.userId) {
            // These act only on the caller's own account.
            sendError(_exchange, {403, "42501", "permission denied: p_user_id is not the caller"});
        } else if (name == "export_user_data") {
            // This branch and the next are reached only when `p_user_id` equals the caller's id,
            // so they have to stay below that comparison.
            sendJson(_exchange, 200, exportUserData());
        } else {
            // The last branch stands for `delete_user_account` without naming it. A new function
            // that takes `p_user_id` needs its own branch above, or calling it would delete the
            // account.
            _db.prepare("DELETE FROM users WHERE id = ?1").bind(1, _caller.userId).run();
            _exchange->respond(204, {{"Access-Control-Allow-Origin", "*"}}, {});
        }
    }

    // Returns all columns of the caller's rows, newest first. It ignores the filters and limits of
    // the request, and the table needs a `created_at` column for the sorting.
    Json tableRows(const TableDef& table)
    {
        std::vector<const ColumnDef*> columns;
        for (const ColumnDef& c : table.columns) {
            columns.push_back(&c);
        }
        Statement s = _db.prepare("SELECT " + columnList(columns) + " FROM " + std::string(table.name) + " WHERE "
                                  + std::string(table.ownerColumn) + " = ?1 ORDER BY created_at DESC");
        s.bind(1, _caller.userId);
        Json rows = Json::array();
        while (s.step()) {
            rows.push_back(rowToJson(s, columns));
        }
        return rows;
    }

    Json exportUserData()
    {
        // Both table names are dereferenced without a test, so they have to stay in step with the
        // definitions `findTable` knows.
        return {{"profile", _server.profileRow(_caller.userId)},
                {"generations", tableRows(*findTable("generations"))},
                {"projects", tableRows(*findTable("user_projects"))},
                {"exported_at", timestamp()}};
    }

    ServerContext& _server;
    Database& _db;
    // Held by reference, so the request has to outlive this object; `handle` finishes with it
    // before returning.
    const HttpRequest& _request;
    std::shared_ptr<HttpExchange> _exchange;
    Caller _caller;
    // Set by `run` for table routes. The helpers that build SQL or errors for a table use it
    // without a null test.
    const TableDef* _table = nullptr;
    std::vector<const ColumnDef*> _selected;
    std::vector<Filter> _filters;
    std::vector<OrderTerm> _order;
    // Empty means not given, which differs from 0: a limit of 0 returns no rows, while no limit
    // returns them all.
    std::optional<long long> _limit;
    std::optional<long long> _offset;
};

} // namespace

RestApi::RestApi(ServerContext& server)
    : _server(server)
{}

void RestApi::handle(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange, const Caller& caller)
{
    // The object lives for this one statement, so nothing parsed from one request can leak into
    // the next.
    RestExchange(_server, request, exchange, caller).run();
}

} // namespace sw::server
