// ADIF output. The header's first character is not '<', as readers expect of a file
// that has a header.
#include "adif/adif_writer.h"

namespace velkar::adif {

void appendField(std::string& out, std::string_view name, std::string_view value, std::string_view type) {
  out += '<';
  out += name;
  out += ':';
  out += std::to_string(value.size());
  if (!type.empty()) {
    out += ':';
    out += type;
  }
  out += '>';
  out += value;
}

std::string headerText(const std::string& createdTimestamp) {
  std::string out = "velkar logbook export\r\n";
  appendField(out, "ADIF_VER", kAdifVersion);
  out += "\r\n";
  appendField(out, "PROGRAMID", kProgramId);
  out += "\r\n";
  appendField(out, "PROGRAMVERSION", VELKAR_VERSION);
  out += "\r\n";
  appendField(out, "CREATED_TIMESTAMP", createdTimestamp);
  out += "\r\n<EOH>\r\n";
  return out;
}

void appendRecord(std::string& out, const std::vector<Field>& fields) {
  for (const Field& f : fields) {
    appendField(out, f.name, f.value, f.type);
    out += ' ';
  }
  out += "<EOR>\r\n";
}

}  // namespace velkar::adif
