/*
 * Computes one new item from an equation over a file's items, timestep by timestep, and writes it
 * to a derived output file. CItemCalculator::Run builds a CCalculation, which opens the input and
 * picks the output format, compiles the equation with one variable per item, then creates the
 * target with its kept items, the new item, the geometry and the time axis. Each timestep reads
 * only the items the equation names, evaluates it, converts the unit, writes the kept items and
 * the result; the file is saved only after the last timestep. Cancellation is checked before each
 * timestep and before saving, and every failure puts its message in `why` and returns false.
 */
#include "CItemCalculator.h"
#include "DerivedFile.h"

#include "bridges/CBridgeRegistry.h"
#include "equation/CEqCompiler.h"
#include "equation/CValue.h"
#include "foundation/ExceptionMessage.h"
#include "model/ABridge.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "qty/qty.h"
#include "spatial/AData.h"

#include <cstring>
#include <map>
#include <set>

namespace Vorn {

namespace {

// A name starts with a letter, '%' or '_'; later characters may also be digits or '.', so
// "depth.1" is a name and "1depth" is not.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '%' || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.'; }

bool IsName(const std::string& text) {
    if (text.empty() || !IsNameStart(text[0])) return false;
    for (char c : text)
        if (!IsNameChar(c)) return false;
    return true;
}

// Strips spaces and tabs at both ends; a blank text gives an empty string.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Unit 0, or a code the qty service has no abbreviation for, reads as "no unit"; any other unit is
// its abbreviation in quotes.
CString UnitText(long unit) {
    const char* abbreviation = "";
    if (unit == 0 || !qtyGetUnitAbbreviation(static_cast<int>(unit), &abbreviation)) return "no unit";
    return CString("'") + abbreviation + "'";
}

// The unit of --unit: a qty code, an abbreviation or a key. Unit codes are
// below 10000 (families of one hundred); the service answers for each.
bool ParseUnit(const std::string& text, long& unit, CString& why) {
    // Only all-digit texts under six characters count as codes, so std::stoi cannot overflow and
    // "00012" matches code 12. The first code whose number, abbreviation or key equals the text
    // wins; codes lacking an abbreviation or key are skipped.
    const bool number = !text.empty() && text.size() < 6 && text.find_first_not_of("0123456789") == std::string::npos;
    for (int code = 1; code < 10000; ++code) {
        if (code == qtyUNotSet) continue;
        const char* abbreviation = nullptr;
        const char* key = nullptr;
        if (!qtyGetUnitAbbreviation(code, &abbreviation) || !qtyGetUnitKey(code, &key)) continue;
        if ((number && std::stoi(text) == code) || text == abbreviation || text == key) {
            unit = code;
            return true;
        }
    }
    why = CString::Formatted("--unit '%s': no such unit", text.c_str());
    return false;
}

// One run: the input file, the compiled equation and the file being written.
class CCalculation {
public:
    // The options are held by reference, so they must outlive the calculation;
    // CItemCalculator::Run keeps them alive for the whole run.
    CCalculation(const CString& in, const CString& out, const CItemCalculator::COptions& options)
        : m_in(in), m_out(out), m_options(options) {}

    bool Run(const CItemCalculator::Progress& progress, const CItemCalculator::Cancelled& cancelled, CString& why);

private:
    bool Open(CString& why);
    bool Compile(CString& why);
    bool MakeTarget(CString& why);
    bool Step(int t, CString& why);
    // The source's data of item i (0-based) at t, read once per timestep.
    CSmartPtr<AData> Read(int i, int t, CString& why);
    bool Write(int item, int t, CSmartPtr<AData> data, CString& why);
    // Always returns false so callers can write `return Interrupted(why)`.
    bool Interrupted(CString& why) const {
        why = CString("interrupted; ") + m_out + " is not written";
        return false;
    }

    CString m_in, m_out;
    const CItemCalculator::COptions& m_options;
    const CBridgeFormat* m_format = nullptr;
    const CBridgeFormat* m_outFormat = nullptr; // m_format, or rvxu for a format that is only read
    CSmartPtr<CTidewell> m_source;
    CSmartPtr<CItemDefinitions> m_items;
    bool m_mesh = false;          // a .mesh file: its one item is rewritten in place
    bool m_geometryItem = false;  // a layered mesh: item 1 holds the node heights
    std::string m_name;           // the new item's name
    std::string m_equation;
    CEqCompiler m_compiler{true};
    std::map<std::string, int> m_itemOf; // variable name to item (0-based)
    std::set<int> m_used;                // items the equation reads
    bool m_changesItems = false;         // foreach rewrites the values it walks
    long m_resultUnit = 0, m_unit = 0;
    CSmartPtr<CTidewell> m_target;
    ABridge* m_bridge = nullptr; // the target's, owned by it
    int m_newItem = 0;           // the new item's number in the target
    // A cache of one data object per item, paired with m_readAt, the timestep it holds.
    std::map<int, CSmartPtr<AData>> m_read;
    std::map<int, int> m_readAt; // item to the timestep m_read holds
};

bool CCalculation::Run(const CItemCalculator::Progress& progress, const CItemCalculator::Cancelled& cancelled,
                       CString& why) {
    // The order matters: Compile needs the items Open read, and MakeTarget needs the name and unit
    // Compile found.
    if (!Open(why) || !Compile(why) || !MakeTarget(why)) return false;
    const int count = m_source->DefaultTemporalDef()->count;
    for (int t = 0; t < count; ++t) {
        if (cancelled && cancelled()) return Interrupted(why);
        if (!Step(t, why)) return false;
        if (progress) progress(t + 1, count);
    }
    // Checked again after the last timestep so a Ctrl-C during it still leaves the output unsaved.
    if (cancelled && cancelled()) return Interrupted(why);
    if (!m_bridge->Save(m_out).IsSuccess()) {
        // The bridge's own error is preferred; the generic text is used only when it gave none.
        why = m_bridge->LastError().IsEmpty() ? m_out + ": cannot save" : m_bridge->LastError();
        return false;
    }
    // Close runs only after a successful save.
    m_bridge->Close();
    return true;
}

bool CCalculation::Open(CString& why) {
    const CBridgeRegistry& registry = CBridgeRegistry::Instance();
    m_format = registry.FormatOf(m_in, why);
    if (!m_format) return false;
    m_outFormat = DerivedFileFormat("calc", *m_format, m_out, why);
    if (!m_outFormat) return false;
    m_source = new CTidewell();
    if (!CBridgeRegistry::Open(*m_format, *m_source, m_in, why)) return false;
    m_items = m_source->ItemDefs();
    m_mesh = std::strcmp(m_format->name, "mesh") == 0;
    // A file whose first item has the 3D geometry quantity type carries node heights that every
    // derived file must keep as item 1.
    m_geometryItem = m_items->Count() > 0 && (*m_items)[0]->QTYType() == qtyIItemGeometry3D;
    if (m_mesh && m_options.append) {
        why = "--append: a .mesh file holds one item";
        return false;
    }
    return true;
}

bool CCalculation::Compile(CString& why) {
    std::tie(m_name, m_equation) = CItemCalculator::SplitName(m_options.expression);
    for (int i = 0; i < m_items->Count(); ++i)
        m_itemOf.emplace(CItemCalculator::VariableName((*m_items)[i]->Name().str()), i); // the first of a name
    for (const auto& [name, number] : m_options.variables) {
        if (!IsName(name)) {
            why = CString::Formatted("--var '%s=%d': '%s' is not a name", name.c_str(), number, name.c_str());
            return false;
        }
        // --var numbers are 1-based and stored 0-based; a file with 3 items accepts 1 to 3.
        if (number < 1 || number > m_items->Count()) {
            why = CString::Formatted("--var '%s=%d': no item %d (", name.c_str(), number, number) +
                  (m_items->Count() > 0 ? CString::Formatted("items 1 to %d)", m_items->Count())
                                        : CString("the file has no items)"));
            return false;
        }
        m_itemOf[name] = number - 1;
    }
    // Every variable is declared with an empty value and its item's unit so Compile can derive the
    // result unit before any data is read.
    for (const auto& [name, i] : m_itemOf) m_compiler.SetVariable(name.c_str(), VornVariant(), (*m_items)[i]->QTYUnit());

    const CString where = CString("--expr '") + m_options.expression.c_str() + "': ";
    m_compiler.SetFunction(m_equation.c_str());
    try {
        // Compile reports errors by throwing; the compiler's current message is taken in the
        // handler.
        m_resultUnit = m_compiler.Compile()->QtyUnit();
    } catch (...) {
        why = where + CEqCompiler::CurrentErrorMessage();
        return false;
    }
    // Only identifier tokens that are variable names enter m_used, so Step reads just those items;
    // a "foreach" token marks the equation as rewriting its inputs.
    for (const CSmartPtr<CEqParser::CEqToken>& token : m_compiler.Tokens()) {
        const auto found = token->TokenType() == CEqParser::Identifier ? m_itemOf.find(CString(*token).str())
                                                                        : m_itemOf.end();
        if (found != m_itemOf.end()) m_used.insert(found->second);
        if (*token == "foreach") m_changesItems = true;
    }

    m_unit = m_resultUnit;
    if (!m_options.unit.empty()) {
        if (!ParseUnit(m_options.unit, m_unit, why)) return false;
        // A result with no unit (0) accepts any --unit; otherwise the unit must equal the result's
        // or be convertible from it.
        if (m_resultUnit != 0 && m_unit != m_resultUnit &&
            !qtyUnitsEqv(static_cast<int>(m_resultUnit), static_cast<int>(m_unit))) {
            why = CString::Formatted("--unit '%s': the equation gives values in ", m_options.unit.c_str()) +
                  UnitText(m_resultUnit) + ", which cannot be converted";
            return false;
        }
    }
    return true;
}

bool CCalculation::MakeTarget(CString& why) {
    // A mesh is its own target: item 1 is replaced and nothing is copied.
    if (m_mesh) {
        // The mesh bridge writes its one item into its own file, saved as OUT.
        m_target = m_source;
        m_bridge = m_source->Bridge().get();
        m_newItem = 1;
        return true;
    }
    m_target = new CTidewell();
    m_bridge = MakeDerivedFile(*m_outFormat, *m_source, *m_target);
    ABridge& source = *m_source->Bridge();
    m_target->DefaultTemporalDef(m_source->DefaultTemporalDef());

    CSmartPtr<CItemDefinitions> kept = new CItemDefinitions();
    // With --append every source item is kept; otherwise only item 0 when it is geometry. Three
    // items with geometry and no --append keep one, so the new item becomes item 2.
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_options.append || (i == 0 && m_geometryItem)) kept->Add((*m_items)[i]);
    m_target->ItemDefs(kept);
    CSmartPtr<CItemDef> item = new CItemDef(m_target.get());
    item->Name(m_name.c_str());
    item->QTYUnit(m_unit);
    // The new item takes the undefined value and data carrier of the source's last item.
    if (m_items->Count() > 0) {
        const CItemDef& last = *(*m_items)[m_items->Count() - 1];
        item->UndefValue(last.UndefValue());
        item->DataCarrier(last.DataCarrier());
    }
    m_target->ItemDefs()->Add(item);
    m_newItem = m_target->ItemDefs()->Count();

    const auto fail = [&](const char* what) {
        why = m_bridge->LastError().IsEmpty() ? m_out + ": " + what : m_bridge->LastError();
        return false;
    };
    // Create must succeed before the bathymetry and time values are written into the file.
    if (!m_bridge->Create().IsSuccess()) return fail("cannot create");
    CSmartPtr<AData> bathymetry;
    // Bathymetry is copied only when the source has some.
    if (source.ReadBathymetry(&bathymetry).IsSuccess() && bathymetry &&
        !m_bridge->WriteBathymetry(bathymetry).IsSuccess())
        return fail("cannot write the geometry");
    const CTemporalDef& axis = *m_source->DefaultTemporalDef();
    // Only non-equidistant axes get a value written per timestep; other kinds rely on the temporal
    // definition copied to the target above.
    if (axis.kind == CTemporalDef::NonEquidistantRelative || axis.kind == CTemporalDef::NonEquidistantCalendar)
        for (int t = 0; t < axis.count; ++t)
            if (!m_bridge->WriteTimestepValue(t, source.ReadTimestepValue(t)).IsSuccess())
                return fail("cannot write the time axis");
    return true;
}

CSmartPtr<AData> CCalculation::Read(int i, int t, CString& why) {
    // A repeated request for the same item and timestep returns the cached data, so an item both
    // used by the equation and copied is read once.
    if (m_readAt.count(i) && m_readAt[i] == t) return m_read[i];
    CSmartPtr<AData>& data = m_read[i];
    if (m_changesItems) data.reset(); // the one read before may be the result
    if (!(*m_items)[i]->ReadTimestep(t, &data).IsSuccess() || !data) {
        const CString reason = m_source->Bridge()->LastError();
        why = reason.IsEmpty() ? CString::Formatted("%s: cannot read item %d at timestep %d", m_in.GetString(), i + 1, t)
                               : reason;
        return nullptr;
    }
    // The timestep is recorded only after a successful read, so a failed read is retried next
    // time.
    m_readAt[i] = t;
    return data;
}

bool CCalculation::Write(int item, int t, CSmartPtr<AData> data, CString& why) {
    if (m_bridge->WriteItemTimestep(item, t, data).IsSuccess()) return true;
    why = m_bridge->LastError().IsEmpty() ? CString::Formatted("%s: cannot write item %d at timestep %d",
                                                               m_out.GetString(), item, t)
                                          : m_bridge->LastError();
    return false;
}

bool CCalculation::Step(int t, CString& why) {
    // Several names can map to one item (through --var), so the data is bound to each of them.
    for (int i : m_used) {
        const CSmartPtr<AData> data = Read(i, t, why);
        if (!data) return false;
        for (const auto& [name, item] : m_itemOf)
            if (item == i) m_compiler.SetVariable(name.c_str(), VornVariant(data.get()));
    }
    VornVariant value;
    try {
        value = CEqCompiler::CValue::Converted(m_compiler.Calculate(), m_resultUnit, m_unit);
    } catch (...) {
        why = CString::Formatted("%s: timestep %d: ", m_in.GetString(), t) + CEqCompiler::CurrentErrorMessage();
        return false;
    }
    // With foreach the cached inputs may have been rewritten, so forgetting their timesteps makes
    // the copies below read them fresh.
    if (m_changesItems) m_readAt.clear(); // the items are read again to be written as they are
    // The cast is null when the result is not item data; text, empty and untyped-data results are
    // rejected, while any other number fills new item data.
    CSmartPtr<AData> result = static_cast<AData*>(value);
    if (!result) {
        const int type = value.Type();
        if (type == VornVariant::TypeString || type == VornVariant::TypeEmpty || type == VornVariant::TypeData) {
            why = CString("--expr '") + m_options.expression.c_str() + "': the result is " +
                  (type == VornVariant::TypeString ? "a text" : "no value") + ", not numbers";
            return false;
        }
        result = m_bridge->AllocateItemData(m_newItem); // a number: the same everywhere
        if (!result) {
            why = m_out + ": cannot make the new item's values";
            return false;
        }
        result->InterpolateFrom(value);
    }
    // The result is stamped with the target unit, matching the unit the new item was defined with.
    result->QTYUnit(static_cast<int>(m_unit));

    // Kept items go out as items 1 to m_newItem-1 before the result; without --append the only one
    // is the geometry item, read from source item 0.
    if (!m_mesh)
        for (int i = 0; i < m_newItem - 1; ++i) {
            const int source = m_options.append ? i : 0; // without --append only the geometry item
            const CSmartPtr<AData> data = Read(source, t, why);
            if (!data || !Write(i + 1, t, data, why)) return false;
        }
    return Write(m_newItem, t, result, why);
}

} // namespace

// Each character that cannot stand in a name becomes '_': "Water level" gives "Water_level" and
// "2D-x" gives "_D_x"; an empty name stays empty.
std::string CItemCalculator::VariableName(const std::string& itemName) {
    std::string name = itemName;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i == 0 ? !IsNameStart(name[i]) : !IsNameChar(name[i])) name[i] = '_';
    return name;
}

// "depth = a*2" splits into {"depth", "a*2"}; "a == b" is a comparison, not a name, so the whole
// text serves as both name and equation.
std::pair<std::string, std::string> CItemCalculator::SplitName(const std::string& expression) {
    const std::string text = Trimmed(expression);
    std::size_t end = 0;
    while (end < text.size() && (end == 0 ? IsNameStart(text[end]) : IsNameChar(text[end]))) ++end;
    std::size_t eq = end;
    while (eq < text.size() && (text[eq] == ' ' || text[eq] == '\t')) ++eq;
    if (end > 0 && eq < text.size() && text[eq] == '=' && (eq + 1 == text.size() || text[eq + 1] != '='))
        return {text.substr(0, end), Trimmed(text.substr(eq + 1))};
    return {text, text};
}

bool CItemCalculator::Run(const CString& in, const CString& out, const COptions& options, const Progress& progress,
                          const Cancelled& cancelled, CString& why) {
    CCalculation calculation(in, out, options);
    try {
        return calculation.Run(progress, cancelled, why);
    } catch (...) {
        why = MessageAbout(in, CEqCompiler::CurrentErrorMessage());
    }
    return false;
}

} // namespace Vorn
