// Writing ADIF .adi text: a header of free text and fields ended by <EOH>, then one
// record per line ended by <EOR>. Every field carries its byte count, so a value may
// hold any bytes, '<' and line breaks included.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "adif/adif_reader.h"

namespace velkar::adif {

/// The ADIF version the export follows.
inline constexpr const char* kAdifVersion = "3.1.4";
/// The program's name in PROGRAMID and in application-defined field names.
inline constexpr const char* kProgramId = "velkar";

/// Appends "<NAME:length[:TYPE]>value" to `out`.
void appendField(std::string& out, std::string_view name, std::string_view value, std::string_view type = {});
/// The header: a line of text, ADIF_VER, PROGRAMID, PROGRAMVERSION and
/// CREATED_TIMESTAMP ("YYYYMMDD HHMMSS", UTC), then <EOH>.
std::string headerText(const std::string& createdTimestamp);
/// Appends one record: its fields separated by blanks, then <EOR> and CR LF.
void appendRecord(std::string& out, const std::vector<Field>& fields);

}  // namespace velkar::adif
