-- Allocation: binary trees of small arrays built and dropped, their nodes
-- counted through the array size.
local function make(depth)
  if depth == 0 then return {} end
  return { make(depth - 1), make(depth - 1) }
end
local function check(tree)
  if #tree == 0 then return 1 end
  return 1 + check(tree[1]) + check(tree[2])
end
local function run(maxDepth)
  local longLived = make(maxDepth)
  local total = 0
  for depth = 4, maxDepth, 2 do
    local rounds = 1 << (maxDepth - depth + 4)
    for i = 1, rounds do total = total + check(make(depth)) end
  end
  return total .. " " .. check(longLived)
end
print("alloc tree: " .. run(15))
