// Writer of the import reply on the shared compact JSON writer.
#include "model/import_result_json.h"

#include "core/json_writer.h"

namespace kelvatro {

// Turns the outcome of an import into one flat JSON object in the caller's string. The wrapper
// only opens and closes the object; the field writer does the rest on an object that is already
// open, so a caller with extra keys can use it directly. Keys come out in the order of the calls.
void write_import_result(std::string& out, const ImportResult& result) {
  JsonObjectWriter object = begin_json_object(out);
  write_import_result_fields(object, result);
  end_json_object(object);
}

void write_import_result_fields(JsonObjectWriter& object, const ImportResult& result) {
  // The array and null writers below take the string rather than the object, so both must work on
  // the same text.
  std::string& out = *object.out;
  const ImportDiagnosis& diagnosis = result.diagnosis;
  write_i64_field(object, "instrument_id", result.instrument_id);
  write_string_field(object, "instrument_code", result.instrument_code);
  write_string_field(object, "source_type", data_source_type_db_text(result.source_type));
  write_u64_field(object, "row_count", result.row_count);
  write_string_list_field(object, "warnings", result.warnings);
  write_string_field(object, "detected_format", diagnosis.detected_format);
  // Only the key is written here, so each branch must follow it with exactly one value: a range
  // gives ["2024-01-04","2024-03-29"], no range gives null.
  write_key(object, "date_range");
  if (diagnosis.date_range) {
    JsonArrayWriter range = begin_json_array(out);
    next_json_element(range);
    append_json_string(out, diagnosis.date_range->first);
    next_json_element(range);
    append_json_string(out, diagnosis.date_range->second);
    end_json_array(range);
  } else {
    append_json_null(out);
  }
  write_bool_field(object, "has_adjusted_prices", diagnosis.has_adjusted_prices);
  write_u64_field(object, "gap_count", diagnosis.gap_count);
  write_string_list_field(object, "gap_details", diagnosis.gap_details);
  write_string_list_field(object, "ohlc_warnings", diagnosis.ohlc_warnings);
  write_optional_string_field(object, "estimated_market", diagnosis.estimated_market);
  // Only a file with repeated dates has the key, so the reply for any other file is as it always was.
  if (diagnosis.repeated_date_count > 0) write_u64_field(object, "repeated_date_count", diagnosis.repeated_date_count);
}

}  // namespace kelvatro
