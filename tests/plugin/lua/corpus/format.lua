--- integers
return ("%d|%5d|%-5d|%05d|%+d|% d"):format(42, 42, 42, 42, 42, 42)
--- integers from fractions and negatives
return ("%d %d %d %i"):format(3.7, -3.7, -0.5, 2^31)
--- large integers
return ("%d %d %x"):format(2^53, -2^53, 2^40)
--- hexadecimal and octal
return ("%x %X %#x %o %#o %08x"):format(255, 255, 255, 8, 8, 3054)
--- floating point
return ("%f|%.2f|%10.3f|%-10.1f|%e|%.3E|%g|%G"):format(math.pi, math.pi, math.pi, math.pi, 12345.678, 12345.678, 0.0001, 1e20)
--- floating point extremes
return ("%.0f %g %g %g %.99f"):format(0.5, 1e300 * 10, -1e300 * 10, 1e-320, 1 / 3):sub(1, 80)
--- not a number
local nan = 0 / 0
return ("%f %g"):format(nan, -nan) ~= nil, tostring(nan) == tostring(nan)
--- characters
return ("%c%c%c"):format(72, 105, 0), ("%5c|"):format(65)
--- strings
return ("%s|%10s|%-10s|%.2s|%5.1s"):format("abc", "abc", "abc", "abc", "abc")
--- strings with embedded zeros
return ("%s|"):format("a\0b"), ("%q"):format("a\0b"), ("%.5s"):format("a\0bcd")
--- long strings
local s = ("x"):rep(150)
return #(("%s"):format(s)), #(("%.200s"):format(s)), #(("[%5s]"):format(s))
--- quoted strings
return ("%q"):format('he said "hi"\n\\ \r \t \0 \1 \127 \255 \0011')
--- quoted numbers and other values
return pcall(string.format, "%q", 1), pcall(string.format, "%q", {})
--- numbers given as strings
return ("%d %s %.1f"):format("10", 5, "2.5")
--- percent signs
return ("100%% %s%%"):format("sure"), ("%%d"):format()
--- a format with no items
return ("plain"):format(1, 2, 3)
--- missing values
return pcall(string.format, "%d"), pcall(string.format, "%s %s", "a")
--- values of the wrong type
return pcall(string.format, "%d", "x"), pcall(string.format, "%d", {}), pcall(string.format, "%s", nil)
--- invalid options
return pcall(string.format, "%y", 1), pcall(string.format, "%", 1), pcall(string.format, "%-", 1)
--- widths and precisions too long
return pcall(string.format, "%100d", 1), pcall(string.format, "%.100f", 1), pcall(string.format, "%1234s", "x")
--- repeated flags
return pcall(string.format, "%------5d", 1), pcall(string.format, "%-----5d", 1)
--- format errors named as the script calls them
local ok, e = pcall(function() local s = ("%d"):format("x") end)
local ok2, e2 = pcall(function() local f = string.format local s = f("%z") end)
return e, e2
--- tostring of numbers
return tostring(1), tostring(-0.0), tostring(0.1), tostring(1/3), tostring(1e15), tostring(1e16), tostring(2^53), tostring(-1e-300), tostring(1/0), tostring(-1/0), tostring(123456789012)
--- tostring of other values
return tostring(nil), tostring(true), tostring("x"), type(tostring({})), type(tostring(print))
--- tostring with a metamethod
local t = setmetatable({}, {__tostring = function() return "custom" end})
local u = setmetatable({}, {__tostring = function() return 42 end})
return tostring(t), pcall(tostring, u)
--- tonumber
return tonumber("10"), tonumber("  5  "), tonumber("0x10"), tonumber("1e2"), tonumber("1e"), tonumber(""), tonumber("abc"), tonumber(nil)
--- tonumber with bases
return tonumber("ff", 16), tonumber("777", 8), tonumber("zz", 36), tonumber("102", 2), tonumber("7", 10), tonumber(" 11 ", 2)
--- tonumber with wrong bases
return pcall(tonumber, "1", 1), pcall(tonumber, "1", 37), pcall(tonumber)
--- number coercion of strings
return "10" + 1, "3" * "4", "2" ^ 3, 10 .. 20, "0x10" + 0, -"2", pcall(function() return "a" + 1 end)
--- string.rep
return ("ab"):rep(3), ("ab"):rep(3, ","), ("x"):rep(0), ("x"):rep(-1), (""):rep(5), ("xy"):rep(2.7)
--- string.rep errors
return pcall(string.rep), pcall(string.rep, "x"), pcall(string.rep, "x", "y")
--- string.sub
local s = "hello"
return s:sub(2), s:sub(2, 3), s:sub(-3), s:sub(-3, -2), s:sub(0), s:sub(10), s:sub(3, 2), s:sub(-100, 2)
--- string.byte and string.char
return ("ABC"):byte(), ("ABC"):byte(2), ("ABC"):byte(1, -1), ("ABC"):byte(10), string.char(), string.char(72, 105)
--- string.char errors
return pcall(string.char, 256), pcall(string.char, -1), pcall(string.char, "x")
--- upper, lower, len and reverse
return ("MiXeD 1\0"):upper(), ("MiXeD"):lower(), ("a\0b"):len(), #"", ("abc"):reverse(), (""):reverse()
--- math functions
return math.floor(3.7), math.ceil(3.2), math.abs(-2), math.max(1, 5, 3), math.min(4, 2), math.fmod(7, 3), math.modf(3.5)
--- math functions at the edges
return math.floor(-0.5), math.huge, -math.huge, math.sqrt(-1) ~= math.sqrt(-1), math.fmod(-7, 3), 7 % -3, -7 % 3, 5.5 % 2
--- math errors
return pcall(math.floor), pcall(math.max), pcall(math.floor, "x")
--- string library errors named as the script calls them
local ok, e = pcall(function() local s = ("x"):rep({}) end)
local ok2, e2 = pcall(function() local s = string.sub() end)
return e, e2
--- string.rep with huge counts
return ("x"):rep(2^40), ("x"):rep(2^32 + 3), ("x"):rep(2^31), ("ab"):rep(-2^31), (""):rep(2^31 - 1), ("x"):rep(3, nil)
--- string.rep with a separator and huge counts
return ("x"):rep(2^32 + 2, ","), ("ab"):rep(2, 5)
