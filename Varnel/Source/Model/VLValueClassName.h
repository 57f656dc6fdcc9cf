#pragma once

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

// The class name to show for a value in messages about a value of the wrong
// class: an object's class name, else the value's kind ("string", "array").
QString vl_valueClassName(const platform::Value& value);
