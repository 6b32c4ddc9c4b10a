--- classes
return ("Hello, World 42!"):find("%u%l+"), ("tab\there"):match("%c"), ("x = 0x1F;"):match("%x+", 5), ("a.b,c;d"):match("(%p)(%P*)$")
--- class of printable characters
return ("abc"):find("%g"), ("  x y"):match("%g+"), ("a b"):gsub("%G", "_"), ("\1\2a"):find("[%g]")
--- space and control classes
return ("  \t\nword"):match("^%s*(%S+)"), ("a\0b"):find("%z"), ("a\0b"):gsub("%Z", "."), ("a\127b"):find("%c", 2)
--- letters and digits
return ("ab12cd"):match("%a+"), ("ab12cd"):match("%d+"), ("ab12cd"):match("%w+"), ("ABCdef"):gsub("%L", "-"), ("a1b2"):gsub("%D", "")
--- upper and lower
return ("MiXeD"):gsub("%u", "U"), ("MiXeD"):gsub("%l", "l"), ("MiXeD"):find("%U")
--- hexadecimal digits
return ("zz0x1fAg"):match("%x+"), ("zz0x1fAg"):gsub("%X", "")
--- any character and escapes
return ("a.b"):find("."), ("a.b"):find("%."), ("100%"):find("%%"), ("a+b"):find("+", 1, true)
--- sets
return ("xyz-abc"):find("[a-c]+"), ("a]b"):match("[]]"), ("a^b"):match("[b^]+"), ("x-y"):match("[%-y]+"), ("2024"):match("[0-9][0-9]?")
--- negated sets
return ("a-b_c"):gsub("[^%w]", "."), ("hello"):match("[^aeiou]+"), ("]]x"):find("[^]]")
--- sets with ranges at the edges
return ("a-b"):gsub("[a-]", "+"), ("a-z"):gsub("[-z]", "+"), ("abc"):find("[%a-c]+")
--- sets with classes
return ("_key9 rest"):match("[%a_][%w_]*"), ("a1 B2"):gsub("[%u%d]", "#"), ("tab\there"):gsub("[%s%p]", "")
--- long sets and long subjects
return ("zzz"):find("[" .. ("b"):rep(10000) .. "z]+"), (("ab"):rep(10000) .. "c"):find("[abc]-c")
--- anchors
return ("abcabc"):find("^abc"), ("abcabc"):find("abc$"), ("abcabc"):find("^abc$"), ("a$b"):match("a$b"), ("x^y"):find("x^y")
--- anchor with an initial position
return ("abc"):find("^b", 2), ("abc"):find("^a", 2), ("abc"):match("^(.)", -1)
--- repetitions
return ("aaa"):match("a*"), ("aaa"):match("a+"), ("aaa"):match("a-"), ("aaa"):match("a-$"), ("baaa"):match("ba?"), ("b"):match("ba?a")
--- shortest and longest
local s = "<a><b><c>"
return s:match("<.*>"), s:match("<.->"), s:match("<(.-)>$"), s:gsub("<.->", "|")
--- optional items
return ("color colour"):gsub("colou?r", "C"), ("ab"):find("a?b?c?")
--- captures
return ("2024-01-02"):match("(%d+)-((%d+)-(%d+))")
--- captures with find
return ("hello"):find("(l)(l)"), ("hello"):find("(h)(x?)")
--- position captures
return ("hello"):match("()ll()"), ("hello world"):gsub("()o", "%1"), ("abc"):find("()")
--- back references
return ("abcabc"):match("(a(b)c)%1"), ("abab"):match("(ab)%1"), ("xyzzy"):match("(.)%1"), ("say 'hi' now"):match("(['\"])(.-)%1")
--- balanced pairs
return ("f(a(b)c) g(d)"):gsub("%b()", "<>"), ("[[x]]"):find("%b[]", 2), ("<a<b>>c"):match("%b<>"), ("(("):match("%b()")
--- balanced pairs of the same character
return ("'a' 'b'"):gsub("%b''", "Q"), ("x||y"):match("%b||")
--- frontiers
return ("THE (quick) fox"):gsub("%f[%a]%a+", "W"), ("hello"):find("%f[%z]"), ("the cat"):gsub("%f[%w]%w+%f[%W]", "[%0]")
--- frontier at the start and the end
return ("abc"):find("%f[%a]"), ("abc"):find("%f[%A]"), ("ab cd"):gsub("%f[%l]", "^")
--- empty pattern and empty subject
return ("abc"):find(""), (""):find(""), (""):match(".*"), (""):gsub("", "x"), ("abc"):find("", 10), ("abc"):find("", 4)
--- initial positions
return ("abc"):find("b", -1), ("abc"):find("c", -100), ("abc"):find("b", 0), ("abc"):find("a", 4), ("abc"):match(".", 3)
--- fractional and huge initial positions
return ("abcdef"):find("d", 2.9), ("abc"):find("c", 2^31), ("abc"):find("a", -2^31), ("abc"):find("c", 2^32 + 1)
--- plain find with specials
return ("a.b*c"):find(".b*", 1, true), ("a.b*c"):find("%", 1, true), ("a+b"):find("+"), ("a(b"):find("(", 1, true)
--- plain find of numbers
return ("x123y"):find(23), (12345):find(34), (12345):match("%d%d$")
--- embedded zeros in subjects
return ("a\0b\0c"):find("\0"), ("a\0b\0c"):find("b\0c"), #("a\0b"):match(".+"), ("a\0b"):gsub("\0", "-")
--- embedded zeros in patterns
return ("a\0b"):find("a\0b"), ("a\0b"):find("\0b"), ("a\0.b"):find("\0."), ("xa\0b"):match("a\0")
--- matching a pattern that ends in a zero
return ("ab\0"):find("b\0"), ("ab"):find("b\0")
--- gmatch over words
local t = {}
for w in ("one two  three"):gmatch("%a+") do t[#t + 1] = w end
return table.concat(t, "|")
--- gmatch with captures
local t = {}
for k, v in ("a=1, b=2, c=3"):gmatch("(%w+)=(%w+)") do t[#t + 1] = k .. v end
return table.concat(t, ";")
--- gmatch with position captures
local t = {}
for p, w in ("one two"):gmatch("()(%a+)") do t[#t + 1] = p .. w end
return table.concat(t, ";")
--- gmatch with empty matches
local n, t = 0, {}
for m in ("abc"):gmatch("") do n = n + 1 end
for m in ("a,b,,c"):gmatch("([^,]*)") do t[#t + 1] = "<" .. m .. ">" end
return n, table.concat(t)
--- gmatch takes the anchor as a character
local t = {}
for m in ("^a^b"):gmatch("^.") do t[#t + 1] = m end
return table.concat(t, ",")
--- gmatch kept and called after the end
local it = ("ab"):gmatch(".")
return it(), it(), it(), it()
--- gmatch over a long subject
local n = 0
for _ in ("a b "):rep(5000):gmatch("%a") do n = n + 1 end
return n
--- match of a long repetition
return #(("a"):rep(100000)):match("^(a*)$"), (("ab"):rep(5000)):find("(ab)*$")
--- deep pattern of optional items
return pcall(string.find, ("a"):rep(150) .. "b", ("a?"):rep(150) .. "b")
--- too deep pattern of optional items
return pcall(string.find, ("a"):rep(300), ("a?"):rep(300))
--- too deep pattern that matches
return pcall(string.match, ("a"):rep(250), ("a?"):rep(250) .. "$")
--- captures nested deep
return pcall(string.match, ("x"):rep(31), ("("):rep(31) .. "x" .. (")"):rep(31))
--- malformed patterns
return pcall(string.find, "a", "[a"), pcall(string.find, "a", "[")
--- pattern ending in the escape
return pcall(string.match, "a", "%")
--- unbalanced balance items
return pcall(string.find, "a", "%b"), pcall(string.find, "a", "%bx")
--- frontier without a set
return pcall(string.find, "a", "%f"), pcall(string.find, "a", "%fx")
--- unfinished capture
return pcall(string.gsub, "a", "(a", "b")
--- closing a capture never opened
return pcall(string.find, "a", "a)")
--- back reference to nothing
return pcall(string.find, "aa", "%1"), pcall(string.find, "aa", "(a)%2"), pcall(string.find, "aa", "(a%1)")
--- too many captures
return pcall(string.find, "a", ("()"):rep(33))
--- thirty two captures
return select("#", string.find("a", ("()"):rep(32)))
--- missing arguments
return pcall(string.find), pcall(string.match, "a"), pcall(string.gmatch, "a")
--- wrong argument types
return pcall(string.find, {}, "a"), pcall(string.find, "a", {}), pcall(string.find, "a", "a", "x")
--- argument errors named as the script calls them
local ok, e = pcall(function() return ("a"):find({}) end)
local ok2, e2 = pcall(function() local f = string.match return f(nil, "x") end)
local ok3, e3 = pcall(function() local r = string.find("a", "a", {}) end)
return e, e2, e3
--- errors inside a pattern name the caller's line
local ok, e = pcall(function()
  local s = "x"

  return s:match("(")
end)
return e
--- methods of strings and numbers
local s = "k=v"
return s:match("(%w)=(%w)"), ("%d"):rep(2), (5):rep(3)
