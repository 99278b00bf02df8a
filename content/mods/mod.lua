-- The example mod. The sample level's layout 2 places the mod object, which
-- runs this file: build/<preset>/game/game test sample 0 2
--
-- It greets the player, hangs an arch of coins over the start, drops a coin
-- above the hero every second, and stomps every enemy when Select is pressed.

function onLoad()
    debug_print("Example mod loaded: Select stomps the enemies")
    for i = 0, 8 do
        local lift = 4 - math.abs(i - 4)
        instance_create("coin", 48 + i * 16, 128 - lift * 12)
    end
    alarm_set("dropCoin", 60)
end

-- A timer calls the function it names once; setting it again repeats it.
function dropCoin()
    local hero = player_instance()
    if instance_exists(hero) == 1 then
        instance_create("coin", hero.x, hero.y - 48)
    end
    alarm_set("dropCoin", 60)
end

function onInputPressed(input)
    if input == "select" then
        for _, enemy in ipairs(enemy_get_all()) do
            enemy_kill(enemy, 2)
        end
    end
end
