#pragma once

// What the definition panel's layout (uFRMDefine.cpp) tells the conversion
// and validation of its fields (uDefineFields.cpp): the name under which an
// edit is reported when its text does not convert, and the length limit of
// typing into a scope edit, kept as properties of the edit.

#include <QLineEdit>
#include <QString>

namespace brellix {

// The name under which a field is reported when it does not convert.
inline constexpr const char* kFieldNameProperty = "brellixFieldName";
// The length limit of typing into a scope edit; what Capture Scope writes
// may be longer.
inline constexpr const char* kTypingLimitProperty = "brellixTypingLimit";

inline QString FieldName(const QLineEdit* edit) {
  return edit->property(kFieldNameProperty).toString();
}

}  // namespace brellix
