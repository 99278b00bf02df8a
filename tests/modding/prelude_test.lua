-- The Lua prelude in a plain Lua interpreter, with the game's API globals
-- stubbed: lua5.4 prelude_test.lua PRELUDE
local failures = 0
local function check(ok, what)
  if not ok then
    failures = failures + 1
    io.stderr:write("FAILED: " .. what .. "\n")
  end
end

local reads, writes = {}, {}
function var_get(id, key) reads[#reads + 1] = id .. "." .. key; return id * 2 end
function var_set(id, key, value) writes[#writes + 1] = id .. "." .. key .. "=" .. tostring(value) end
local ids = ""
function instance_get_all_string(name) check(name == "coin", "the name is passed on"); return ids end
function enemy_get_all_string() return "100007 100009 " end
function instance_get_womt(x, y) return (x == 0 and y == 0) and -4 or 100003 end
function instance_create_womt(name, x, y) return 100011 end
function player_instance_womt() return 100001 end

dofile(arg[1])

-- Numbers have no metatable before the first wrapper.
check(getmetatable(1) == nil, "no metatable before a wrapper")
local ok, err = pcall(function() return (5).x end)
check(not ok and err:find("attempt to index a number value") ~= nil, "indexing a number fails first: " .. tostring(err))

-- Wrappers give handles; fields are round trips to the game.
local p = player_instance()
check(p == 100001, "player_instance gives the id")
check(p.x == 200002, "a field read calls var_get")
p.y = 7
check(writes[1] == "100001.y=7", "a field write calls var_set: " .. tostring(writes[1]))
check(rawequal(instance_get(0, 0), -4), "no instance is noone, not nil")
check((-4).hp == -8, "every number is a handle now")

-- Each installation is a new table.
local first = getmetatable(1)
instance_create("coin", 1, 2)
check(getmetatable(1) ~= first, "a new metatable at every installation")

-- Id lists: new tables per call; a mod's own globals str and array, which
-- the helpers once used for their work, stay as they were.
str, array = "the mod's", {"the mod's"}
local kept_str, kept_array = str, array
ids = ""
local none = instance_get_all("coin")
check(type(none) == "table" and #none == 0, "an empty list gives an empty table")
ids = "100001 100002 "
local two = instance_get_all("coin")
check(#two == 2 and two[1] == 100001 and two[2] == 100002, "ids in order")
check(two ~= none and #none == 0, "the earlier result is unchanged")
local enemies = enemy_get_all()
check(#enemies == 2 and enemies[2] == 100009, "enemies")
check(enemies ~= two and two[1] == 100001, "a new table for the enemies")
check(str == kept_str and array == kept_array and array[1] == "the mod's", "the mod's str and array are left alone")

-- The colour table.
local n = 0
for _ in pairs(color) do n = n + 1 end
check(n == 147, "147 colours, got " .. n)
local function same(a, b)
  return color[a][1] == color[b][1] and color[a][2] == color[b][2] and color[a][3] == color[b][3]
end
for _, pair in ipairs({{"gray", "grey"}, {"darkgray", "darkgrey"}, {"darkslategray", "darkslategrey"},
                       {"dimgray", "dimgrey"}, {"lightgray", "lightgrey"}, {"lightslategray", "lightslategrey"},
                       {"slategray", "slategrey"}, {"aqua", "cyan"}, {"fuchsia", "magenta"}}) do
  check(same(pair[1], pair[2]), pair[1] .. " equals " .. pair[2])
end
check(color.red[1] == 255 and color.red[2] == 0 and color.red[3] == 0 and #color.red == 3, "red")
check(color.aliceblue[1] == 240 and color.aliceblue[2] == 248 and color.aliceblue[3] == 255, "aliceblue")
check(color.rebeccapurple == nil, "only the 147 keywords")

if failures > 0 then os.exit(1) end
print("prelude: all checks passed")
