#ifndef VARN_HOST_INTERFACE_H
#define VARN_HOST_INTERFACE_H

/* What the plug-in may ask of the program it runs in. The plug-in links none
 * of the program's libraries (two copies of their registries in one process
 * would drift apart); it finds this one table with
 * dlsym(RTLD_DEFAULT, VARN_HOST_INTERFACE_SYMBOL), calls the function found
 * there and checks `version` and `size` before using any entry.
 *
 * Values are tagged and reference counted: every entry that returns a
 * VarnHostValue* hands the caller one reference, which it gives back with
 * release(); arguments are borrowed. Strings are UTF-8. No exception crosses
 * the table: the host catches at its side, logs, and answers with a null
 * value or 0; the plug-in does the same on its side of its callbacks.
 *
 * Threads: the main thread, unless an entry says otherwise. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VARN_HOST_INTERFACE_SYMBOL "VarnHostInterfaceTable"
#define VARN_HOST_INTERFACE_VERSION 2

typedef struct VarnHostValue VarnHostValue;

typedef enum VarnHostValueKind {
    VarnHostValueNone = 0, /* also what a null pointer is */
    VarnHostValueBoolean,
    VarnHostValueInteger,
    VarnHostValueReal,
    VarnHostValueString,
    VarnHostValueData,
    VarnHostValueDate, /* seconds since 1 January 2001, UTC */
    VarnHostValueArray,
    VarnHostValueDictionary,
    VarnHostValueObject /* one of the host's objects */
} VarnHostValueKind;

typedef void (*VarnHostCallback)(void* context);

/* A method body of the plug-in installed on a host class. `receiver` is the
 * object (instance side) or the class's name as a string (class side);
 * arguments are borrowed; the answer is a new reference or null. */
typedef VarnHostValue* (*VarnHostMethod)(void* context, const VarnHostValue* receiver, const VarnHostValue* const* arguments,
                                         size_t count);
/* A host implementation a replacement took the place of; called through
 * callImplementation(), never freed. */
typedef struct VarnHostImplementation VarnHostImplementation;

typedef enum VarnHostMethodSide { VarnHostInstanceMethod = 0, VarnHostClassMethod = 1 } VarnHostMethodSide;

/* A distributed notification arriving; userInfo may be null. */
typedef void (*VarnHostNotificationCallback)(void* context, const char* name, const char* object, const VarnHostValue* userInfo);

/* One script command the host is performing for a command class of the plug-in. */
typedef struct VarnHostCommand VarnHostCommand;
/* Performs the command; the answer (a new reference, or null for none) is
 * the command's result unless an error was set on it. */
typedef VarnHostValue* (*VarnHostCommandFunction)(void* context, VarnHostCommand* command);

typedef struct VarnHostInterface {
    uint32_t version; /* VARN_HOST_INTERFACE_VERSION of the host */
    uint32_t size;    /* sizeof(VarnHostInterface) the host was built with */

    /* Values. Any thread. */
    VarnHostValue* (*makeBoolean)(int value);
    VarnHostValue* (*makeInteger)(int64_t value);
    VarnHostValue* (*makeReal)(double value);
    VarnHostValue* (*makeString)(const char* utf8);
    VarnHostValue* (*makeArray)(void);
    VarnHostValue* (*makeDictionary)(void);
    /* 0 when the container is not of that kind or the item is null. */
    int (*arrayAppend)(VarnHostValue* array, const VarnHostValue* item);
    int (*dictionarySet)(VarnHostValue* dictionary, const char* key, const VarnHostValue* item);
    VarnHostValue* (*retain)(VarnHostValue* value);
    void (*release)(VarnHostValue* value);
    VarnHostValueKind (*kind)(const VarnHostValue* value);
    /* 0, 0.0 or null when the value is of another kind. A string stays valid
     * while the value lives. */
    int (*booleanValue)(const VarnHostValue* value);
    int64_t (*integerValue)(const VarnHostValue* value);
    double (*realValue)(const VarnHostValue* value);
    const char* (*stringValue)(const VarnHostValue* value);
    /* Items of an array or entries of a dictionary; 0 for anything else. */
    size_t (*count)(const VarnHostValue* value);
    VarnHostValue* (*arrayItem)(const VarnHostValue* array, size_t index);
    VarnHostValue* (*dictionaryItem)(const VarnHostValue* dictionary, const char* key);

    /* The main bundle: a value of its information dictionary, and its path. */
    VarnHostValue* (*mainBundleInfoValue)(const char* key);
    VarnHostValue* (*mainBundlePath)(void);
    /* A property-list file read whole; null when it cannot be read. */
    VarnHostValue* (*readPropertyList)(const char* path);

    /* The program's user defaults, the argument and volatile domains
     * included; null when the key has no value. */
    VarnHostValue* (*defaultsValue)(const char* key);

    /* A distributed notification from this process; userInfo may be null.
     * 0 when it could not be posted. Any thread. */
    int (*postDistributedNotification)(const char* name, const char* object, const VarnHostValue* userInfo);

    /* Runs the callback on the main thread after the delay (0: at the next
     * turn of the main loop). Any thread. */
    void (*scheduleOnMainThread)(double delaySeconds, VarnHostCallback callback, void* context);

    /* A line in the program's log. Any thread. */
    void (*log)(const char* message);

    /* The return-type encoding of an instance method of a host class, as
     * the running version of the host declares it; null when the class or
     * the method is missing. */
    VarnHostValue* (*methodReturnType)(const char* className, const char* selector);

    /* Runs the callback once, on the main thread, when the program has
     * finished launching (at once, from the main loop, when it already has). */
    void (*addDidFinishLaunchingObserver)(VarnHostCallback callback, void* context);

    /* ---- version 2 */

    /* A copy of a value, containers copied deeply: changing it leaves the
     * original as it was. */
    VarnHostValue* (*copyValue)(const VarnHostValue* value);
    /* The bytes of a data value and their count; null for any other kind. */
    const void* (*dataBytes)(const VarnHostValue* value, size_t* length);

    /* Host classes by name: 1 when the process has a class of that name. */
    int (*classExists)(const char* className);
    /* 1 when the class (and so its objects, for the instance side) answers the selector. */
    int (*classRespondsToSelector)(const char* className, VarnHostMethodSide side, const char* selector);
    /* 1 when the object (or, for a string, the class of that name) answers it. */
    int (*respondsToSelector)(const VarnHostValue* receiver, const char* selector);
    /* Sends a selector to an object, or to a class named by a string; the
     * answer is a new reference, null for none or for a failure (logged). */
    VarnHostValue* (*sendSelector)(const VarnHostValue* receiver, const char* selector, const VarnHostValue* const* arguments,
                                   size_t count);

    /* Installs `method` on the class's method for the selector and answers
     * the implementation it replaces; null, and nothing installed, when the
     * class or the method is missing. Any thread. */
    const VarnHostImplementation* (*replaceMethod)(const char* className, VarnHostMethodSide side, const char* selector,
                                                   VarnHostMethod method, void* context);
    /* Runs an implementation replaceMethod() gave back. Any thread. */
    VarnHostValue* (*callImplementation)(const VarnHostImplementation* implementation, const VarnHostValue* receiver,
                                         const VarnHostValue* const* arguments, size_t count);
    /* Adds a method the class lacks; 0 when the class is missing or already
     * answers the selector. */
    int (*addMethod)(const char* className, VarnHostMethodSide side, const char* selector, VarnHostMethod method, void* context);

    /* A field of one of the host's private records (a photo's photo-info
     * record ...), by name; null when the record has no such field. */
    VarnHostValue* (*recordField)(const VarnHostValue* record, const char* field);

    /* Gives the host's script-suite registry a suite dictionary loaded from
     * the bundle at `bundlePath`; 0 when the registry refuses it (logged). */
    int (*registerScriptSuite)(const VarnHostValue* suite, const char* bundlePath);
    /* From now on the registry reads only the non-localized suite of the
     * host's bundle, for this process; nothing on disk changes. */
    void (*useOnlyNonLocalizedScriptSuites)(void);
    /* Performs the commands of that command class (a suite's "CommandClass")
     * with `perform`; 0 when the host has no scripting. */
    int (*registerCommandClass)(const char* commandClass, VarnHostCommandFunction perform, void* context);
    /* The command being performed: its raw event parameter of that keyword
     * ("----" for the direct one), as a data value holding the flattened
     * descriptor; the evaluated argument of that suite name; the host
     * objects its direct parameter names (an array). */
    VarnHostValue* (*commandRawParameter)(const VarnHostCommand* command, const char* keyword);
    VarnHostValue* (*commandArgument)(const VarnHostCommand* command, const char* name);
    VarnHostValue* (*commandDirectObjects)(const VarnHostCommand* command);
    /* Makes the command fail with that error number and text. */
    void (*setCommandError)(VarnHostCommand* command, int number, const char* text);
    /* Runs one of the host's own script commands, by event class and ID
     * (four characters each), with parameters by keyword; its result, null
     * on failure (logged). */
    VarnHostValue* (*performHostCommand)(const char* eventClass, const char* eventID, const VarnHostValue* parameters);

    /* Observes distributed notifications of that name from any process,
     * for the life of the process; the callback runs on the main thread,
     * observing starts once the main loop runs. 0 on failure. */
    int (*addDistributedNotificationObserver)(const char* name, VarnHostNotificationCallback callback, void* context);

    /* The command's direct parameter as a plain value: text, number,
     * boolean, the host object a specifier names (an array when it names
     * several), an array for a list; null when there is none. */
    VarnHostValue* (*commandDirectParameter)(const VarnHostCommand* command);
    /* The parameter of that keyword ("----" for the direct one) as an array
     * of object specifiers, unevaluated (one specifier gives an array of
     * one; a list gives its items); null when the event has no such
     * parameter. A specifier passed to performHostCommand() goes into the
     * event as it came; sending it "objectsByEvaluatingSpecifier" answers
     * the array of host objects it names (empty when it names nothing).
     * Valid while the command is being performed. */
    VarnHostValue* (*commandSpecifiers)(const VarnHostCommand* command, const char* keyword);
    /* As performHostCommand(), and when the command fails, its script error
     * number and text (a new reference) through the out-parameters;
     * *errorNumber is 0 when it succeeded. */
    VarnHostValue* (*performHostCommandWithError)(const char* eventClass, const char* eventID, const VarnHostValue* parameters,
                                                  int* errorNumber, VarnHostValue** errorText);

    /* The bytes of the command's raw event parameter of that keyword, as a
     * data value (the descriptor's own bytes, whatever its type); null when
     * the event has no such parameter. */
    VarnHostValue* (*commandRawParameterData)(const VarnHostCommand* command, const char* keyword);
    /* Decodes an archive that came from outside, in strict mode: keyed
     * (keyed != 0) or the typed-stream form. Only the property-list kinds
     * and the host classes named in allowedClasses are made (a class the
     * host keeps as a plain container reads as that container); anything
     * else ends the decoding. The root object, a new reference; null on
     * failure, with the decoder's reason (a new reference) in *errorText. */
    VarnHostValue* (*unarchiveStrictly)(const VarnHostValue* data, int keyed, const char* const* allowedClasses, size_t count,
                                        VarnHostValue** errorText);

    /* Classes of the plug-in's own, whose objects the host's scripting
     * reaches like its own (their methods added with addMethod()). Declares
     * one below `superclass` (the root class when null); 1 when it exists
     * now as such a class, 0 when the name is taken or the superclass missing. */
    int (*declareClass)(const char* className, const char* superclass);
    /* A new object of a class declareClass() made, carrying `state`;
     * `destroy(state)` runs (on any thread) when the object goes, or at once
     * when none could be made (null answered). */
    VarnHostValue* (*makeObject)(const char* className, void* state, VarnHostCallback destroy);
    /* The state an object of that class carries; null for any other value. */
    void* (*objectState)(const VarnHostValue* object, const char* className);

    /* The field that lies at a byte offset of one of the host's private
     * records in the running version (the record named as the host's own
     * layouts name it: "IPhoto8Roll", "IPhoto9Event" ...); null when nothing
     * lies there. A pointer to the start of a list of records reads as the
     * list, one to its end as the number of records in it. */
    VarnHostValue* (*recordFieldAt)(const VarnHostValue* record, const char* recordName, int offset);
    /* Stores a value in such a field; 0 when nothing the host lets be
     * written lies there. */
    int (*setRecordFieldAt)(const VarnHostValue* record, const char* recordName, int offset, const VarnHostValue* value);

    /* Sets the key in the program's volatile defaults domain (a null value
     * removes it there) and answers what that domain held for it before (a
     * new reference; null for nothing). The domain is read like the others
     * (defaultsValue() and the program's own reads see it above the
     * persistent one) and is never saved: a setting made there cannot
     * outlive the process. */
    VarnHostValue* (*setVolatileDefaultsValue)(const char* key, const VarnHostValue* value);
} VarnHostInterface;

/* The host's table; what VARN_HOST_INTERFACE_SYMBOL names. */
typedef const VarnHostInterface* (*VarnHostInterfaceFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
