// The arguments of a call checked as Python checks its own functions, with
// its words, and typed (see binding.h).
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"

namespace binding {

namespace {

// The names users bring from other tools and papers, and the keyword that
// means the same here; a name is offered only where the function has it.
const std::pair<const char*, const char*> synonyms[] = {
    {"threshold", "e"}, {"radius", "e"},     {"eps", "e"},   {"epsilon", "e"}, {"dim", "m"},
    {"dimension", "m"}, {"embedding", "m"},  {"delay", "t"}, {"tau", "t"},     {"lag", "t"},
    {"theiler", "w"},   {"e", "thresholds"}, {"rr", "rate"}, {"recurrence_rate", "rate"}};

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// The bare class name, without its module: a numpy.float64 gives float64.
std::string typeName(const py::handle& value) { return py::str(py::type::of(value).attr("__name__")); }

// Python's list of names: 'a', 'a' and 'b', 'a', 'b', and 'c'.
std::string nameList(const std::vector<std::string>& names) {
    std::string s;
    for (size_t k = 0; k < names.size(); ++k) {
        // Three or more names get a comma before each later one, two get only a space; the word
        // for the last is added below. With two names, k = 1 appends a space, then "and ", giving
        // 'a' and 'b'. An empty list gives an empty string.
        if (k > 0) s += names.size() > 2 ? ", " : " ";
        if (k > 0 && k + 1 == names.size()) s += "and ";
        s += quoted(names[k]);
    }
    return s;
}

}  // namespace

Signature::Signature(const std::string& text) {
    // Python's parser reads the signature, defaults included.
    py::dict scope;
    // The defaults are evaluated here, once, with nothing but Python's builtins in scope, so a
    // signature can't refer to a module's names. A text that Python can't parse throws its
    // SyntaxError.
    py::exec(py::str("def " + text + ": pass"), scope);
    // The name is everything before the first parenthesis and is looked up in scope next, so the
    // text must have no space between the two.
    const size_t open = text.find('(');
    name_ = text.substr(0, open);
    py::object signature = py::module_::import("inspect").attr("signature")(scope[name_.c_str()]);
    // inspect's marker for a parameter without a default. It is compared by identity below, so
    // that a default of None still counts as a default.
    py::object empty = py::module_::import("inspect").attr("Parameter").attr("empty");
    py::object keywordOnly = py::module_::import("inspect").attr("Parameter").attr("KEYWORD_ONLY");
    for (const py::handle& p : signature.attr("parameters").attr("values")()) {
        Parameter parameter;
        parameter.name = py::str(p.attr("name"));
        py::object fallback = p.attr("default");
        // A fallback left null is what marks the parameter as required.
        if (!fallback.is(empty)) parameter.fallback = fallback;
        parameter.keywordOnly = py::object(p.attr("kind")).equal(keywordOnly);
        parameters_.push_back(std::move(parameter));
    }
    text_ = py::str(signature);
    // Dropping the five characters of "(self" turns "(self, m=1)" into "($self, m=1)", the form in
    // which CPython marks the bound argument of a method.
    if (!parameters_.empty() && parameters_[0].name == "self") text_ = "($self" + text_.substr(5);
}

size_t Signature::index(const char* parameter) const {
    for (size_t k = 0; k < parameters_.size(); ++k)
        if (parameters_[k].name == parameter) return k;
    // A name missing here is a slip in the binding's own code, not in the user's call, hence no
    // Python TypeError.
    throw std::logic_error(name_ + "() has no parameter " + parameter);
}

std::string Signature::docstring(const char* doc) const {
    // CPython splits a builtin's docstring at the line "--": what stands before it becomes
    // __text_signature__, which help() and inspect read, and the rest becomes __doc__.
    std::string text = name_ + text_ + "\n--\n\n" + doc;
    const bool threads = std::any_of(parameters_.begin(), parameters_.end(),
                                     [](const Parameter& p) { return p.name == "threads"; });
    // A docstring that already explains the threads in these words keeps its own account.
    if (threads && text.find("takes every core") == std::string::npos)
        text += "\n\nthreads: worker threads, 0 (the default) takes every core; results never depend on it.";
    return text;
}

// Fills one slot per parameter in Python's order: positional arguments by place, keywords by name,
// then defaults. A null slot means not given yet; once the constructor returns, no slot is null.
Arguments::Arguments(const Signature& signature, const py::args& args, const py::kwargs& kwargs)
    : signature_(signature), values_(signature.parameters_.size()) {
    const auto& parameters = signature.parameters_;
    const std::string function = signature.name() + "()";
    size_t positional = 0, required = 0;
    for (const auto& p : parameters)
        if (!p.keywordOnly) {
            ++positional;
            if (!p.fallback) ++required;
        }
    // For f(a, b=1) called with three values, required is 1 and positional 2: "f() takes from 1 to
    // 2 positional arguments but 3 were given".
    if (args.size() > positional) {
        const std::string takes = required == positional ? std::to_string(positional)
                                                         : "from " + std::to_string(required) + " to " +
                                                               std::to_string(positional);
        throw py::type_error(function + " takes " + takes + " positional argument" + (positional == 1 ? "" : "s") +
                             " but " + std::to_string(args.size()) + (args.size() == 1 ? " was" : " were") +
                             " given");
    }
    // Place k of the call is parameter k because Python's grammar puts keyword-only parameters
    // after the positional ones, and the count was checked above.
    for (size_t k = 0; k < args.size(); ++k) values_[k] = py::reinterpret_borrow<py::object>(args[k]);
    for (const auto& item : kwargs) {
        const std::string name = py::str(item.first);
        size_t k = 0;
        while (k < parameters.size() && parameters[k].name != name) ++k;
        if (k == parameters.size()) {
            // The synonyms come first, since difflib compares spelling only and couldn't lead from
            // radius to e. A synonym's parameter is not offered when the call already passes it by
            // keyword.
            std::string suggestion;
            for (const auto& [synonym, meant] : synonyms)
                if (name == synonym)
                    for (const auto& p : parameters)
                        if (p.name == meant && !kwargs.contains(meant)) suggestion = meant;
            if (suggestion.empty()) {
                py::list names;
                for (const auto& p : parameters)
                    if (p.name != "self") names.append(p.name);
                // At most one name, and none when nothing is similar enough; this catches
                // misspellings.
                py::list close = py::module_::import("difflib").attr("get_close_matches")(name, names, 1);
                if (!close.empty()) suggestion = py::str(close[0]);
            }
            throw py::type_error(function + " got an unexpected keyword argument " + quoted(name) +
                                 (suggestion.empty() ? "" : ". Did you mean " + quoted(suggestion) + "?"));
        }
        // Keywords are unique in the dict, so a filled slot can only come from a positional
        // argument.
        if (values_[k]) throw py::type_error(function + " got multiple values for argument " + quoted(name));
        values_[k] = py::reinterpret_borrow<py::object>(item.second);
    }
    // Two passes, so that missing positional arguments are reported before keyword-only ones and
    // never in the same message, as Python does.
    for (bool keywordOnly : {false, true}) {
        std::vector<std::string> missing;
        for (size_t k = 0; k < parameters.size(); ++k)
            if (parameters[k].keywordOnly == keywordOnly && !values_[k]) {
                if (parameters[k].fallback)
                    values_[k] = parameters[k].fallback;
                else
                    missing.push_back(parameters[k].name);
            }
        if (!missing.empty())
            throw py::type_error(function + " missing " + std::to_string(missing.size()) + " required " +
                                 (keywordOnly ? "keyword-only" : "positional") + " argument" +
                                 (missing.size() == 1 ? "" : "s") + ": " + nameList(missing));
    }
}

const char* Arguments::function() const { return signature_.name().c_str(); }

py::object Arguments::operator[](const char* name) const { return values_[signature_.index(name)]; }

int64_t Arguments::count(const char* name) const {
    py::object value = (*this)[name];
    // Python's own test of an integer: int, numpy's integers, anything with
    // __index__; bool is an int to Python, but m=True is a slip.
    if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be an int, not " + typeName(value));
    // PyNumber_Index returns a new reference, hence steal. It can still fail after the check
    // above, when __index__ itself raises; that Python error is passed on.
    py::int_ index = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    // Out of range in either direction sets overflow to 1 or -1 instead of raising, which leaves
    // the wording of the error to the next line.
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow != 0) throw py::value_error(std::string(name) + " is too large; give an int of 64 bits");
    return v;
}

int Arguments::integer(const char* name) const {
    const int64_t v = count(name);
    // The lower bound is written as a difference because 2147483648 doesn't fit an int. The check
    // must come before the cast, which would otherwise change the value silently.
    if (v < -2147483647 - 1 || v > 2147483647)
        throw py::value_error(std::string(name) + " is too large; give an int of at most 2147483647");
    return static_cast<int>(v);
}

long Arguments::length(const char* name) const {
    // long has 64 bits on Linux and macOS but 32 on Windows, where the narrower range check of
    // integer() applies.
    if (sizeof(long) == sizeof(int64_t)) return static_cast<long>(count(name));
    return integer(name);
}

double Arguments::real(const char* name) const {
    py::object value = (*this)[name];
    if (py::isinstance<py::bool_>(value) || !isNumber(value))
        throw py::type_error(std::string(name) + " must be a number, not " + typeName(value));
    return py::cast<double>(value);
}

bool Arguments::flag(const char* name) const {
    py::object value = (*this)[name];
    // As Python's own flags (sorted's reverse): a bool or an int (numpy's too).
    const bool isFlag = py::isinstance<py::bool_>(value) || PyIndex_Check(value.ptr()) ||
                        (py::hasattr(value, "dtype") && py::hasattr(value, "ndim") &&
                         py::cast<int>(value.attr("ndim")) == 0 && py::str(value.attr("dtype")).equal(py::str("bool")));
    // The dtype test above admits numpy's bool scalar, which need not offer __index__; ndim 0
    // keeps out arrays of bools, even those of one element.
    if (!isFlag) refuseType(name, "bool", value);
    return PyObject_IsTrue(value.ptr()) == 1;
}

// Never returns, so the code after a call to it can rely on the type.
void Arguments::refuseType(const char* name, const char* type, const py::handle& value) {
    throw py::type_error(std::string(name) + " must be a " + type + ", not " + typeName(value));
}

py::bytes Arguments::bytes(const char* name) const {
    py::object value = (*this)[name];
    // A bytearray or memoryview is refused too. The result is another reference to the caller's
    // object, not a copy.
    if (!py::isinstance<py::bytes>(value)) refuseType(name, "bytes", value);
    return py::reinterpret_borrow<py::bytes>(value);
}

std::string Arguments::text(const char* name) const {
    py::object value = (*this)[name];
    if (!py::isinstance<py::str>(value))
        refuseType(name, "str", value);
    // The str is copied out as UTF-8. The check above is needed because pybind11's string
    // conversion would accept bytes as well.
    return py::cast<std::string>(value);
}

}  // namespace binding
