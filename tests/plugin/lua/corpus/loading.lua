--- loadstring of an expression
return loadstring("return 1 + 1")()
--- loadstring with a chunk name
local f, e = loadstring("x =", "=named")
local g, e2 = loadstring("x =", "named")
local h, e3 = loadstring("x =")
return f, e, g, e2, h, e3
--- loadstring of a syntax error in a long text
local f, e = loadstring(("-- \n"):rep(100) .. "local = 1")
return f, e
--- loadstring of a long text
local f = loadstring(("local a = 1\n"):rep(2000) .. "return a")
return f()
--- loadstring that runs with arguments
local f = loadstring("return select('#', ...), ...")
return f(1, nil, 3)
--- loadstring of a number
local f, e = loadstring(12)
return f, e
--- loadstring argument errors
return pcall(loadstring), pcall(loadstring, nil), pcall(loadstring, {}), pcall(loadstring, "x", {})
--- loadstring errors named as the script calls them
local ok, e = pcall(function() local f = loadstring({}) end)
local ok2, e2 = pcall(function() local l = loadstring local f = l() end)
return e, e2
--- load with a reader function
local parts = {"return ", "4", "2"}
local i = 0
local f = load(function() i = i + 1 return parts[i] end)
return f()
--- load with a reader that ends with an empty string
local i = 0
local f = load(function() i = i + 1 return ({"return 1", "", "x"})[i] end)
return f()
--- load names its chunk
local f, e = load(function() return nil end, "=reader")
local done = false
local g, e2 = load(function() if done then return nil end done = true return "x =" end)
return f ~= nil, e, g, e2
--- load with a reader that returns a wrong value
local f, e = load(function() return {} end)
return f, e
--- load with a reader that errors
local f, e = load(function() error("reader failed") end)
return f, e
--- load of something that is not a function
return pcall(load, "return 1"), pcall(load)
--- runtime errors of loaded chunks name them
local f = loadstring("local t = nil\nreturn t.x", "=loaded")
local g = loadstring("error('here')")
return pcall(f), pcall(g)
--- loaded chunks share the globals
sharedValue = 5
local f = loadstring("return sharedValue")
local v = f()
sharedValue = nil
return v
--- dofile and loadfile are not for a script's text [full]
return type(dofile), type(loadfile)
--- string.dump round trip [full]
local f = loadstring(string.dump(function(a) return a * 2 end))
return f(21)
